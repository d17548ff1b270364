// Names of template instances as the user types them: a function template over a const type, the call operator of a
// class template, and templates of a type local to a function.
template <class T, int N>
int apply(T value)
{
    return value * N;
}

template <class T>
struct A {
    T held;
    int operator()() const { return sizeof(T) + 1; }
};

template <class T>
int count(T item)
{
    return sizeof item;
}

int f()
{
    struct X {
        int n;
    };
    A<X> local{};
    return local() + count(X{3});
}

int main()
{
    A<const char> letter{'a'};
    return apply<const char, 2>('a') + letter() + f();
}
