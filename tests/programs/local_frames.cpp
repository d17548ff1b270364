// Functions whose names hold the parameter list of the function that they lie in.
int with_local(int seed)
{
    struct Local {
        int value;
        int twice() { return value * 2; }
        int add(int more) const { return value + more; }
    };
    Local local{seed};
    return local.twice() + local.add(1);
}

// Inline, so that its lambdas have names that say where they lie.
inline int with_lambdas(int seed)
{
    auto outer = [seed](int step) {
        auto inner = [step](char c) { return step + c; };
        return inner('a') + seed;
    };
    auto generic = [](auto x, int y) { return x + y; };
    return outer(seed) + generic(2L, 3);
}

template <class T> T in_template(T seed)
{
    auto scaled = [seed](T by) { return seed * by; };
    return scaled(3);
}

int main()
{
    return with_local(4) + with_lambdas(5) + in_template<short>(6);
}
