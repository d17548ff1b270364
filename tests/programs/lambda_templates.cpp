// Lambdas in function templates, and in a lambda of one: the names of their methods have the templates' names, whose
// return types they leave out, for scopes.
template <class T, int N>
int apply(int seed)
{
    auto scale = [seed]() { return static_cast<T>(seed) * N; };
    return scale();
}

template <class T>
T nest(T seed)
{
    auto outer = [seed]() {
        auto inner = [seed](T step) { return seed + step; };
        return inner(1);
    };
    return outer();
}

int main()
{
    return apply<char, 3>(1) + apply<const char, 2>(2) + nest<short>(3);
}
