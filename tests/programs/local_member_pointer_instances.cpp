// Instances of a class template over pointers to members of a class that a function defines: to a data member, and
// to methods whose parameters only an rvalue reference's "&&" tells apart.
template <typename T> struct Box {
    T held;
    int get() const { return static_cast<int>(sizeof(T)); }
};

int first()
{
    struct Obj {
        int a;
        int take(int&& x) { return a + x; }
        int take(int& x) { return a - x; }
        int keep(const int& x) const { return a * x; }
    };
    Box<int Obj::*> d{&Obj::a};
    Box<int (Obj::*)(int&&)> r{&Obj::take};
    Box<int (Obj::*)(int&)> l{&Obj::take};
    Box<int (Obj::*)(const int&) const> k{&Obj::keep};
    return d.get() + r.get() + l.get() + k.get();
}

int main()
{
    return first();
}
