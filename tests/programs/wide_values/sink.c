// Compiled apart from its callers, so that each call stays a call.
volatile long long g_out;

void sink(long long v, const char* name)
{
    (void)name;
    g_out = v;
}
