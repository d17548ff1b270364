// Instances of class templates over classes that functions define, which the debug information spells with those
// classes bare: two functions each define a class of one name, and a class of that name is defined outside them too.
template <class T> struct Holder {
    static int calls;
    T held;
    int get() const { return ++calls + static_cast<int>(sizeof(T)); }
};

template <class T> int Holder<T>::calls = 0;

template <class A, class B> struct Pair {
    A first;
    B second;
};

namespace ns {
template <class T> struct Box {
    T* item;
};
} // namespace ns

struct Obj {
    long long wide;
};

int first()
{
    struct Obj {
        int a;
    };
    Holder<Obj> h{{1}};
    Pair<Obj, ::Obj> p{{2}, {3}};
    return h.get() + p.first.a;
}

int second(int x)
{
    struct Obj {
        double d[2];
    };
    Holder<Obj> h{{{1.0, 2.0}}};
    ns::Box<Obj> b{&h.held};
    Holder<ns::Box<Obj>> hb{b};
    return h.get() + x + hb.get();
}

namespace ns {
struct Owner {
    int method() const
    {
        struct Obj {
            short s;
        };
        Holder<const Obj*> h{nullptr};
        return h.get();
    }
};
} // namespace ns

int third()
{
    enum Mode : short { slow, fast };
    Holder<Mode> h{fast};
    return h.get();
}

int main()
{
    Holder<Obj> outside{{4}};
    return first() + second(2) + ns::Owner().method() + third() + outside.get();
}
