// Types defined in a function among the arguments of templates, which the DIEs spell by their bare names.
template <class F> struct Mocker {
    int calls;
    int expect() const { return calls + 1; }
};

template <class T> struct Holder {
    T held;
    static int made;
    int get() const { return 2 + made; }
};

template <class T> int Holder<T>::made = 1;

template <class T> int pick(T& of) { return sizeof(of) > 4; }

namespace scope {
int use_locals()
{
    struct Out { int v; };
    struct Obj { int w; };
    enum Mode { off, on };
    Mocker<Out()> mocker{3};
    Holder<Obj> holder{{4}};
    Obj obj{5};
    Mode mode = on;
    return mocker.expect() + holder.get() + pick(obj) + pick(mode);
}
} // namespace scope

int main()
{
    return scope::use_locals();
}
