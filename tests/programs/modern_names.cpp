// Functions whose names hold what later standards added to the language: decltype(auto), char8_t, folds,
// sizeof..., noexcept and the named casts in decltype, an operator and a destructor named in an expression,
// constrained parameters and floating constants in decltype.
struct Shape {
    int sides;
    int operator()() const { return sides; }
    virtual ~Shape() {}
};
struct Square : Shape {};

template <class T> struct Holder {
    T value;
};

template <class T> decltype(auto) pass(T&& t)
{
    return static_cast<T&&>(t);
}

int width(char8_t c)
{
    return c + 1;
}

template <class... T> auto sum(T... t) -> decltype((t + ...))
{
    return (t + ...);
}

template <class... T> auto product(T... t) -> decltype((t * ... * 1))
{
    return (t * ... * 1);
}

template <class... T> auto count(T... t) -> decltype(sizeof...(T))
{
    return sizeof...(T);
}

template <class T> auto nothrow(T t) -> decltype(noexcept(t))
{
    return noexcept(t);
}

template <class T> auto widen(T t) -> decltype(static_cast<long>(t))
{
    return t;
}

template <class T> auto downcast(T* t) -> decltype(dynamic_cast<Square*>(t))
{
    return dynamic_cast<Square*>(t);
}

template <class T> auto unconst(const T* t) -> decltype(const_cast<T*>(t))
{
    return const_cast<T*>(t);
}

template <class T> auto call_operator(T t) -> decltype(t.operator()())
{
    return t.operator()();
}

template <class T> auto destroy(T* t) -> decltype(t->~T(), 1)
{
    return 1;
}

template <class T>
concept small = sizeof(T) <= 4;

template <small T> int constrained(T t)
{
    return static_cast<int>(t) * 2;
}

template <class T> auto scale(T t) -> decltype(t * 1.5 + 0.25f)
{
    return t * 1.5 + 0.25f;
}

int main()
{
    int i = 1;
    Square square;
    square.sides = 4;
    const Shape* shape = &square;
    int r = pass(i) + pass(2) + width(u8'a') + sum(1, 2) + product(3, 4) + static_cast<int>(count(1, 'c'));
    r += nothrow(5) + static_cast<int>(widen(6)) + (downcast(&square) != nullptr) + (unconst(shape) != nullptr);
    r += call_operator(square) + destroy(&square) + constrained('x') + constrained(7);
    r += static_cast<int>(scale(2));
    return r;
}
