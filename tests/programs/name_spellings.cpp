// Functions whose names the DIEs spell otherwise than their demangled linkage names, one of each kind: an enumerator
// as a template argument, a null pointer, the type of nullptr, a stream class that the mangling abbreviates, the type
// of a conversion operator, and function and pointer types, which differ in blanks alone.
namespace std {
template <class C> struct char_traits {};
template <class C, class T> struct basic_ostream { int sent; };
using ostream = basic_ostream<char, char_traits<char>>;
} // namespace std

enum class Policy { single, atomic };

struct Obj { int v; };

template <class T> struct Holder {
    T held;
    int get() const { return 1; }
};

template <Policy P> struct Counted {
    int count() const { return int(P) + 2; }
};

template <class F> struct Action {
    int run() const { return 3; }
};

template <class T, T* P> int probe() { return P == nullptr; }

template <class T> int shown(T&) { return 4; }

template <class T> int empty(T) { return 5; }

struct Wrap {
    int v;
    operator Holder<const int*>() const { return {}; }
};

int main()
{
    Holder<int*> pointer{};
    Counted<Policy::atomic> counted;
    Action<void(Obj&&)> action;
    Wrap wrap{};
    std::ostream out{5};
    Holder<const int*> converted = wrap;
    return pointer.get() + counted.count() + action.run() + probe<int, nullptr>() + shown(out) + empty(nullptr) +
           converted.get();
}
