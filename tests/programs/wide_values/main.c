// 64-bit numbers that an optimising compiler describes by DWARF expressions rather than by places.
volatile int g_in = 7;
volatile unsigned g_u = 4294936666u;
volatile unsigned g_back;

void sink(long long v, const char* name);

static inline void report(long long v)
{
    sink(1, "v");
    g_back = (unsigned)v;
}

void widen(unsigned u)
{
    long long w = u;
    sink(0, "w");
    g_back = u;
    report(u);
}

int main(void)
{
    long long k = 3799506817LL;
    long long n = -5000000000LL;
    sink(k, "k");
    sink(n, "n");
    k = g_in;
    n = g_in;
    sink(k + n, "k");
    widen(g_u);
    return 0;
}
