// Instances of a class template over references to a class that a function defines, rvalue and lvalue ones beside
// each other, bare and in function types, so that only the "&&" keeps the names of two instances apart.
template <typename T> struct Box {
    int v;
    int get() const { return v; }
};

int main()
{
    struct Obj {
        int x;
    };
    Box<Obj&&> a{1};
    Box<Obj&> b{2};
    Box<Obj const&> c{3};
    Box<Obj> d{4};
    Box<Obj const&&> e{5};
    Box<Obj*&&> f{6};
    Box<void (&&)(Obj&&)> g{7};
    Box<void (&)(Obj&)> h{8};
    Box<void (*&&)(Obj)> i{9};
    return a.get() + b.get() + c.get() + d.get() + e.get() + f.get() + g.get() + h.get() + i.get();
}
