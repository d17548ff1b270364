// Templates whose value arguments are enumerators, which the DIEs spell by name, ns::second, and the demangler as
// numbers of their type, (ns::Kind)1; many functions share each argument.
namespace ns {
enum Kind { first, second, third };
}
enum class Mode { slow, fast };

template <ns::Kind K> struct Holder {
    int get() const { return K; }
    int twice() const { return 2 * K; }
    static int made() { return 3; }
};

template <Mode M> struct Switch {
    int on() const { return M == Mode::fast; }
    int off() const { return M == Mode::slow; }
};

template <ns::Kind K, Mode M> int pick() { return K + static_cast<int>(M); }
template <class T> int wrap() { return sizeof(T); }
template <class T, class U> int both() { return sizeof(T) + sizeof(U); }

int main()
{
    Holder<ns::second> second;
    Holder<ns::third> third;
    Holder<static_cast<ns::Kind>(7)> seventh;
    Switch<Mode::fast> fast;
    Switch<Mode::slow> slow;
    return second.get() + second.twice() + Holder<ns::second>::made() + third.get() + third.twice() + seventh.get() +
           fast.on() + fast.off() + slow.on() + slow.off() + pick<ns::second, Mode::fast>() +
           pick<ns::first, Mode::slow>() + wrap<Holder<ns::second>>() + wrap<Switch<Mode::fast>>() +
           both<Holder<ns::second>, Holder<ns::second>>() + both<Holder<ns::third>, Switch<Mode::slow>>();
}
