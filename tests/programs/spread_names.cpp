// Functions whose mangled names the demangler cannot read, each named from DIEs that lie apart in the unit: scopes
// within scopes, many types between them, types that are completed after the function, and classes of their own.
namespace outer {

struct A0 { int v; };
struct A1 { int v; };
struct A2 { int v; };
struct A3 { int v; };
struct A4 { int v; };
struct A5 { int v; };
struct A6 { int v; };
struct A7 { int v; };
struct A8 { int v; };
struct A9 { int v; };
struct A10 { int v; };
struct A11 { int v; };
struct A12 { int v; };
struct A13 { int v; };
struct A14 { int v; };
struct A15 { int v; };
struct A16 { int v; };
struct A17 { int v; };
struct A18 { int v; };
struct A19 { int v; };

namespace inner {

enum class Later : short;
union Afterwards;

[[gnu::abi_tag("cxx11")]] int early(Later value, const Afterwards* rest)
{
    return static_cast<int>(value) + (rest ? 1 : 0);
}

[[gnu::abi_tag("cxx11")]] int many(A0 a, A3 b, A7* c, const A11& d, A16 e, A19 f)
{
    return a.v + b.v + c->v + d.v + e.v + f.v;
}

enum class Later : short { one = 1, two };
union Afterwards {
    int whole;
    float real;
};

[[gnu::abi_tag("cxx11")]] int late(Later value, Afterwards rest)
{
    return static_cast<int>(value) + rest.whole;
}

template <typename T>
struct Holder {
    struct Inside {
        [[gnu::abi_tag("cxx11")]] int get(T held, A5 more) const { return static_cast<int>(held) + more.v; }
    };
};

[[gnu::abi_tag("cxx11")]] int with_class(int n)
{
    struct Local {
        int times(A9 m) const { return 3 * m.v; }
    };
    return Local{}.times(A9{n});
}

} // namespace inner

[[gnu::abi_tag("cxx11")]] int between(A18 last, inner::Later order)
{
    return last.v + static_cast<int>(order);
}

} // namespace outer

namespace {

[[gnu::abi_tag("cxx11")]] int hidden(outer::A14 value)
{
    return value.v;
}

} // namespace

int main()
{
    using namespace outer;
    inner::Afterwards rest{4};
    A7 seven{7};
    int total = inner::early(inner::Later::two, &rest) + inner::late(inner::Later::one, rest);
    total += inner::many(A0{1}, A3{2}, &seven, A11{3}, A16{4}, A19{5});
    total += inner::Holder<short>::Inside{}.get(6, A5{1}) + inner::Holder<char>::Inside{}.get(2, A5{2});
    total += inner::with_class(5) + between(A18{1}, inner::Later::two) + hidden(A14{8});
    return total;
}
