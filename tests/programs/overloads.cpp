// Overloaded free functions, for calls from expressions.
int p(int n, const char* text)
{
    return n + (text ? 100 : 0);
}

int p(long long a, long long b)
{
    return static_cast<int>(a + b);
}

int main()
{
    return p(1, "x") + p(2LL, 3LL) == 106 ? 0 : 1;
}
