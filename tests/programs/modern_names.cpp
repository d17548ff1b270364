// Templates of C++17 and C++20 whose mangled names hold expressions and lambdas with template heads: folds,
// sizeof..., noexcept, the named casts, alignof, operator and destructor names, decltype(auto), char8_t.
using size_type = decltype(sizeof 0);

template <class T> struct remove_ref { using type = T; };
template <class T> struct remove_ref<T&> { using type = T; };
template <class T> struct remove_ref<T&&> { using type = T; };

template <class T>
constexpr T&& forward(typename remove_ref<T>::type& value) noexcept { return static_cast<T&&>(value); }

template <class... Ts> auto sum(Ts... values) -> decltype((values + ...)) { return (values + ...); }
template <class... Ts> auto product(Ts... values) -> decltype((... * values)) { return (... * values); }
template <class... Ts> auto less_seed(Ts... values) -> decltype((values - ... - 10)) { return (values - ... - 10); }
template <class... Ts> auto shifted(Ts... values) -> decltype((1 << ... << values)) { return (1 << ... << values); }
template <class... Ts> auto count(Ts...) -> decltype(sizeof...(Ts)) { return sizeof...(Ts); }

struct Shape {
    virtual ~Shape() {}
    int sides = 3;
    int operator()(int by) const { return sides * by; }
};
struct Square : Shape {
    Square() { sides = 4; }
};

template <class T> auto as_int(T value) -> decltype(static_cast<int>(value)) { return static_cast<int>(value); }
template <class T> auto as_square(T* shape) -> decltype(dynamic_cast<Square*>(shape)) { return nullptr; }
template <class T> auto writable(const T* p) -> decltype(const_cast<T*>(p)) { return const_cast<T*>(p); }
template <class T> auto bits(T* p) -> decltype(reinterpret_cast<unsigned long>(p))
{
    return reinterpret_cast<unsigned long>(p);
}
template <class T> auto quiet(T value) -> decltype(noexcept(T(value))) { return noexcept(T(value)); }
template <class T> auto alignment(T) -> decltype(alignof(T)) { return alignof(T); }
template <class T> auto call_operator(T) -> decltype(&T::operator()) { return &T::operator(); }
template <class T> auto ended(T& shape) -> decltype(shape.~T(), 0) { return 0; }
template <class T> auto fresh(T value) -> decltype(new T(value)) { return new T(value); }

template <class T> decltype(auto) pass(T&& value) { return forward<T>(value); }
decltype(auto) first_side(Shape& shape) { return (shape.sides); }

char8_t initial(const char8_t* text) { return text[0]; }

template <class T>
int headed(T seed)
{
    auto typed = []<class U>(U value) { return static_cast<int>(value); };
    auto valued = []<int N>() { return N; };
    auto packed = []<class... Us>(Us... values) { return static_cast<int>(sizeof...(values)); };
    return typed(seed) + valued.template operator()<2>() + packed(1, 'a');
}

int main()
{
    Square square;
    const int fixed = 5;
    int total = sum(1, 2, 3) + product(2, 3) + less_seed(20, 5) + shifted(1u, 2u) + static_cast<int>(count('a', 1));
    total += as_int(2.5) + (as_square(&square) == nullptr) + *writable(&fixed) + static_cast<int>(bits(&fixed) & 1);
    total += quiet(1) + static_cast<int>(alignment(1.0)) + (square.*call_operator(square))(2) + ended(square);
    int* made = fresh(7);
    total += *made + pass(3) + first_side(square) + initial(u8"kiv") + headed(1) + headed(2.5);
    delete made;
    return total;
}
