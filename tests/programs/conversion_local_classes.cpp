// A class that a conversion operator template defines, among the template arguments of other instances: as a
// reference to const, a reference and itself.
template <class T> struct Unref {
    typedef T type;
};
template <class T> struct Unref<T&> {
    typedef T type;
};

template <class R> struct Action {
    R value;
};

template <class U> struct Maker {
    U seed;

    template <class R, int N = 0> operator Action<R>() const
    {
        struct Adaptor {
            int n;
        };
        Adaptor made{N + 2};
        const Adaptor& viewed = made;
        typename Unref<const Adaptor&>::type* read_only = &viewed;
        typename Unref<Adaptor&>::type* writable = &made;
        typename Unref<Adaptor>::type* plain = &made;
        return Action<R>{static_cast<R>(read_only->n + writable->n + plain->n + seed)};
    }
};

int main()
{
    Maker<int> maker{1};
    Action<long> action = maker;
    return static_cast<int>(action.value);
}
