// Instances of variadic class templates over classes that a function defines: the debug information holds their
// arguments in a pack, and spells the classes bare.
template <class... T> struct Tuple {
    int count = sizeof...(T);
};

template <class T> struct Single {
    T held;
};

int first()
{
    struct Obj {
        int a;
    };
    Tuple<Obj> t;
    Tuple<Obj&&, int> r;
    Single<const Tuple<Obj>*> s{&t};
    return t.count + r.count + s.held->count;
}

int second()
{
    struct Obj {
        double d;
    };
    Tuple<Obj> t;
    return t.count;
}

int main()
{
    return first() + second();
}
