// Functions whose DIEs spell their names lossily: constructors inherited from bases, which the DIEs name after the
// base; a conversion operator template, whose DIE name spells its template arguments as if they were its target
// type; a generic lambda returned by a function template of deduced return type, whose class the DIEs put outside
// that function; and instances of a template for classes defined in two functions, which the DIEs spell alike.
struct Base {
    Base(int n) : value(n) {}
    Base(double d) : value(static_cast<int>(d)) {}
    int value;
};

struct Derived : Base {
    using Base::Base;
};

struct Other {
    Other() : letter('o') {}
    Other(char c) : letter(c) {}
    char letter;
};

struct Several : Other, Base {
    Several(char c) : Other(c), Base(0) {}
    using Base::Base;
};

template <class T> struct TB {
    TB(T t) : held(t) {}
    T held;
};

template <class T> struct TD : TB<T> {
    using TB<T>::TB;
};

template <class T> struct Action {
    T result;
};

struct Convertible {
    template <class T> operator Action<T>() const { return Action<T>{T()}; }
};

template <class T> auto maker(T t)
{
    return [t](auto... xs) { return t + static_cast<T>(sizeof...(xs)); };
}

template <class F> struct Adaptor {
    F f;
};

struct Holder {
    template <class U> U* get() const { return static_cast<U*>(nullptr); }
};

struct [[gnu::abi_tag("t")]] Tagged {
    template <class U> U* get() const { return static_cast<U*>(nullptr); }
};

template <class F> int use_adaptor()
{
    Holder h;
    Tagged tagged;
    return (h.get<Adaptor<F>>() ? 1 : 0) + (tagged.get<Adaptor<F>>() ? 1 : 0);
}

int local_one()
{
    struct OA {
        int x;
    };
    return use_adaptor<OA>();
}

int local_two()
{
    struct OA {
        int y;
    };
    return use_adaptor<OA>() + 2;
}

int main()
{
    Derived a(1), b(2.5);
    Several s('c'), t(4);
    TD<int> c(3);
    Convertible conv;
    Action<bool> act = conv;
    auto m = maker(4);
    return a.value + b.value + s.letter + t.value + c.held + act.result + m(1, 2) + local_one() + local_two();
}
