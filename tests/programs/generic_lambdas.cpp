// Generic lambdas, whose call operators are instances of templates that the demangler cannot read, in scopes with and
// without the tags of an ABI: the class of such a lambda is named by its parameters as the compiler numbers them
// ("{lambda(auto:1, int)#1}", "{lambda(int, (auto:1&&)...)#1}", or "$_0" where the compiler names the class itself).
namespace outer {

struct [[gnu::abi_tag("y")]] Tagged {
    int inlined(int n)
    {
        auto plus = [](auto k, int more) { return k + more; };
        auto point = [](const auto* at, auto&& by) { return *at + by; };
        return plus(n, 1) + point(&n, 2);
    }
    int apart(int n);
};

int Tagged::apart(int n)
{
    auto twice = [](const auto& k) { return k * 2; };
    auto nested = [](int k) { return [](auto&& j) { return j + 3; }(k); };
    return twice(n) + nested(n);
}

[[gnu::abi_tag("x")]] int inner(int n)
{
    auto plain = [n](int k) { return n + k; };
    auto any = [](auto k, auto* at) { return k + *at; };
    return plain(2) + any(n, &n);
}

[[gnu::abi_tag("x")]] inline int shared(int n)
{
    auto any = [](auto k) { return [k](const int& j) { return j + k; }(4); };
    auto rest = [](int first, auto&&... more) { return first + static_cast<int>(sizeof...(more)); };
    auto unnamed = [](auto) { return 6; };
    return any(n) + any('a') + rest(n, n, 'c') + rest(n) + unnamed(n);
}

} // namespace outer

int untagged(int n)
{
    auto any = [](auto k) { return k + 5; };
    return any(n);
}

int main()
{
    outer::Tagged tagged;
    return tagged.inlined(1) + tagged.apart(2) + outer::inner(3) + outer::shared(4) + untagged(5);
}
