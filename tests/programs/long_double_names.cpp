// Template instances over long double, a pair of doubles here, which the compilers mangle as "g".
template <class T> struct Holder {
    T held;
    static int made;
    int get() const { return 2 + made; }
};

template <class T> int Holder<T>::made = 1;

template <class T> int pick(T& of) { return sizeof(of) > 8; }

int take(long double x, double y) { return x > y; }

int main()
{
    long double x = 0;
    Holder<long double&> reference{x};
    Holder<const long double*> pointer{&x};
    return reference.get() + pointer.get() + pick(x) + take(x, 1);
}
