// Functions whose names are typed with their return types, constructors that a class inherits from constructor
// templates, and generic lambdas in function templates whose `auto`s the mangling writes as substitutions.
template <class T> struct Box {
    T v;
};
struct Conv {
    int v = 1;
};

namespace ns {
template <class T> int probe() { return sizeof(T); }
// The empty braces value-initialise the Box, so v is 0 for int.
template <class T> Box<T> boxed() { return {}; }
template <class T> const char* text(T) { return "t"; }
}

struct Base {
    int v;
    Base(int x) : v(x) {}
    // The values 3 and 4 tell which constructor template ran: a.v is 3 and b.v is 4.
    template <class T> Base(T*, bool) : v(3) {}
    template <class T> Base(T*, T*, Base*) : v(4) {}
};
struct Heir : Base {
    using Base::Base;
};

namespace ns {
template <class T> struct TBase {
    template <class U> TBase(U*, U*, T, TBase*) {}
};
template <class T> struct THeir : TBase<T> {
    using TBase<T>::TBase;
};
}

template <class T> int single(T t)
{
    // With 4-byte ints, single(Conv()) is (4 + 4) + (4 + 4) = 16.
    auto l = [t](auto u) { return (int)sizeof(t) + (int)sizeof(u); };
    return l(t) + l(1);
}

template <class T> int referring(T t)
{
    // sizeof on a reference gives the size of the object referred to, and p is not null in either
    // call.
    auto l = [](const auto& u, T* p) { return (int)sizeof(u) + (p ? 1 : 0); };
    return l(t, &t) + l(1, &t);
}

template <class T> int pair(T a)
{
    // The two calls swap which parameter has type T, so they make two instances of the lambda's
    // call operator.
    auto l = [](auto x, auto y) { return (int)sizeof(x) + (int)sizeof(y); };
    return l(a, 1) + l('c', a);
}

template <class T> int packs(T a)
{
    // The pack may be empty: packs(3) adds 1 + 2, 1 + 0 and 2 + 1 to give 7.
    auto l = [](int x, auto... ys) { return x + (int)sizeof...(ys); };
    return l(1, 'c', 2) + l(1) + l(2, a);
}

int main()
{
    Heir a((int*)0, true);
    Heir b((char*)0, (char*)0, (Base*)0);
    ns::THeir<int> c((char*)0, (char*)0, 1, (ns::TBase<int>*)0);
    return ns::probe<int>() + ns::boxed<int>().v + *ns::text(1) + single(Conv()) + referring(Conv()) + pair(2L) +
           packs(3) + a.v + b.v + ns::probe<Conv>();
}
