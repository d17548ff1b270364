// Names of template instances as the user types them: a function template over a const type, and the call operator
// of a class template.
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

int main()
{
    A<const char> letter{'a'};
    return apply<const char, 2>('a') + letter();
}
