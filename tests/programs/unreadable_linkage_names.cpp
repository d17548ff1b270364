// Functions whose linkage names no demangler reads, as their labels make them: the debugger names them from their
// DIEs. A parameter list that the DIEs' types spell otherwise than the source, as an rvalue reference, is left out; a
// method of a class whose template arguments the DIEs spell otherwise takes the class's name from another method's
// demangled linkage name.
enum Policy { first, second };

struct Host {
    int take(int&& n) __asm__("_ZN4Host4takeEOiQ1");
    int plain(int n) __asm__("_ZN4Host5plainEiQ1");
    operator int() const __asm__("_ZNK4HostcviEvQ1");
};

int Host::take(int&& n)
{
    return n;
}

int Host::plain(int n)
{
    return n + 1;
}

Host::operator int() const
{
    return 3;
}

template <Policy P> struct Counted {
    int count() { return P == second ? 2 : 1; }
    int dispose() __asm__("_ZN7CountedIL6Policy1EE7disposeEvQ1");
};

template <> int Counted<second>::dispose()
{
    return count() + 4;
}

int main()
{
    Host host;
    Counted<second> counted;
    return host.take(1) + host.plain(2) + static_cast<int>(host) + counted.dispose();
}
