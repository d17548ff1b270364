// Lambdas in functions of internal linkage, whose classes the compiler names "$_0", "$_1" in the linkage names of their
// methods; a tag of the ABI on the call operator keeps the first of those names from being demangled.
struct __attribute__((abi_tag("tag"))) Tagged {
    int v;
};

namespace {
int twice(int n)
{
    auto make = [](int x) -> Tagged { return {x}; };
    return make(n).v * 2;
}
} // namespace

static int thrice(int n)
{
    auto make = [n](const Tagged& t) -> Tagged { return {t.v * n}; };
    return make(Tagged{3}).v;
}

int main()
{
    return twice(1) + thrice(2);
}
