// Templates whose value arguments are addresses of functions, methods and variables, which the DIEs spell by the
// entity's name and the demangler, for a method qualified const, with its parameter list.
struct Plain {
    int v;
    int method(int x) const { return v + x; }
    static int make() { return 1; }
};
int global;
template <auto V> int pick() { return 5; }
template <int (Plain::*M)(int) const> struct Caller { int get() const { return 1; } };

int main()
{
    return pick<&Plain::method>() + pick<&Plain::make>() + pick<&global>() + pick<&Plain::v>() +
           Caller<&Plain::method>().get();
}
