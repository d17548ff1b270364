// Static members with a value, of instances of class templates and of a class that is none, which the debugging
// information declares in their classes and defines nowhere.
template <class T, T v> struct constant {
    static constexpr T value = v;
};

template <class T> struct Holder {
    static int counter;
    static const int fixed = sizeof(T);
    struct Inner {
        static const short depth = 2;
        T held;
    };
};

template <class T> int Holder<T>::counter = 1;

struct Plain {
    static constexpr int limit = 7;
};

int main()
{
    Holder<long>::Inner inner{5};
    return constant<int, 4>::value + constant<bool, true>::value + Plain::limit + Holder<char>::counter +
           Holder<char>::fixed + Holder<long>::Inner::depth + static_cast<int>(inner.held);
}
