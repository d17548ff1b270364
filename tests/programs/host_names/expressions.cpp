// Templates whose signatures hold expressions: folds, sizeof..., noexcept, the named casts, alignof, typeid,
// member and operator names, and decltype(auto); with lambdas that have template heads of their own.
#include <cstddef>
#include <new>
#include <typeinfo>
#include <utility>

namespace folds {

// The fold nests to the right: 1, 2, 3 become 1 + (2 + 3) = 6. An empty pack has no value for +,
// and since the fold stands in the return type, such a call finds no viable function.
template <class... Ts>
auto right_sum(Ts... values) -> decltype((values + ...))
{
    return (values + ...);
}

// Groups from the left, so 2L and 3L give the long 6.
template <class... Ts>
auto left_product(Ts... values) -> decltype((... * values))
{
    return (... * values);
}

// The literal 1 is the innermost right operand: 5 and 4 give 5 - (4 - 1) = 2, not (5 - 4) - 1 = 0.
// With an empty pack the seed alone is the result.
template <class... Ts>
auto right_with_seed(Ts... values) -> decltype((values - ... - 1))
{
    return (values - ... - 1);
}

// The seed is shifted first by the leftmost value: (1 << 1u) << 2u = 8. A shift takes the type of
// its promoted left operand, so the result stays int although the counts are unsigned.
template <class... Ts>
auto left_with_seed(Ts... values) -> decltype((1 << ... << values))
{
    return (1 << ... << values);
}

// An empty pack yields true. The arguments are evaluated before the call, so short-circuiting
// spares only the tests inside the fold.
template <class... Ts>
auto all_of(Ts... values) -> decltype((values && ...))
{
    return (values && ...);
}

template <class... Ts>
auto last_of(Ts... values) -> decltype((values, ...))
{
    return (values, ...);
}

template <class... Ts>
auto count(Ts...) -> decltype(sizeof...(Ts))
{
    return sizeof...(Ts);
}

template <class... Ts>
auto count_values(Ts... values) -> int (&)[sizeof...(values) + 1];

template <class... Ts>
struct Pack {
    static constexpr std::size_t size = sizeof...(Ts);
};

// The signature counts the types through Pack while the body counts the parameters; both expand
// the same pack, so two ints give 2 either way.
template <class... Ts>
auto expanded(Ts... values) -> decltype(Pack<decltype(values)...>::size)
{
    return sizeof...(values);
}

} // namespace folds

namespace casts {

struct Base {
    // The virtual destructor makes the class polymorphic, without which the dynamic_cast in down
    // would not compile.
    virtual ~Base() = default;
    int value = 1;
};
struct Derived : Base {
    int extra = 2;
    // Being implicit, this conversion is what lets functional write long(value) for a Derived: 1 +
    // 2 = 3.
    operator long() const { return value + extra; }
};

template <class T>
auto to_int(T value) -> decltype(static_cast<int>(value))
{
    return static_cast<int>(value);
}

// Yields null when the object is not a Derived; T must be a polymorphic class for the downcast to
// be valid.
template <class T>
auto down(T* base) -> decltype(dynamic_cast<Derived*>(base))
{
    return dynamic_cast<Derived*>(base);
}

// Only the type loses its const. If the object itself was defined const, the result may be read
// through but not written.
template <class T>
auto unconst(const T* pointer) -> decltype(const_cast<T*>(pointer))
{
    return const_cast<T*>(pointer);
}

template <class T>
auto address(T* pointer) -> decltype(reinterpret_cast<std::size_t>(pointer))
{
    return reinterpret_cast<std::size_t>(pointer);
}

template <class T>
auto functional(T value) -> decltype(long(value))
{
    return long(value);
}

// The conversion to unsigned char keeps the value modulo 256, so 300 becomes 44.
template <class T>
auto c_style(T value) -> decltype((unsigned char)value)
{
    return (unsigned char)value;
}

// Braces refuse narrowing: an int widens to long, but a double argument is rejected.
template <class T>
auto braced(T value) -> decltype(long{value})
{
    return long{value};
}

} // namespace casts

namespace queries {

template <class T>
auto aligned(T) -> decltype(alignof(T))
{
    return alignof(T);
}

template <class T>
auto sized(T value) -> decltype(sizeof(value) + sizeof(T))
{
    return sizeof(value) + sizeof(T);
}

#if defined(__clang__) // g++ cannot mangle noexcept or typeid in a signature
template <class T>
auto safe_copy(T value) noexcept(noexcept(T(value))) -> decltype(noexcept(T(value)))
{
    return noexcept(T(value));
}

template <class T>
auto type_of(T value) -> decltype(typeid(value).name())
{
    return typeid(value).name();
}

template <class T>
auto type_named() -> decltype(typeid(T).name())
{
    return typeid(T).name();
}
#endif

template <class T>
auto made(T value) -> decltype(new T(value))
{
    return new T(value);
}

// The element count is the size of T in bytes. For a two-byte short given 2 the array is {2, 0},
// the rest being zeroed. The caller must release it with delete[].
template <class T>
auto made_many(T value) -> decltype(new T[sizeof(T)]{value})
{
    return new T[sizeof(T)]{value};
}

// A delete expression has type void, so the function returns nothing. The pointer must be null or
// come from a single-object new, not from made_many.
template <class T>
auto unmade(T* pointer) -> decltype(delete pointer)
{
    delete pointer;
}

template <class T>
auto thrown(T value) -> decltype(value ? throw value : value)
{
    return value ? throw value : value;
}

template <class T>
auto picked(T a, T b) -> decltype(a < b ? a : b)
{
    return a < b ? a : b;
}

template <class T>
auto negated(T value) -> decltype(-value, !value, ~value)
{
    return ~value;
}

template <class T>
auto incremented(T value) -> decltype(value++, ++value)
{
    return ++value;
}

template <class T>
auto element(T array) -> decltype(array[0])
{
    return array[0];
}

} // namespace queries

namespace members {

struct Point {
    int x = 1;
    int y = 2;
    int sum() const { return x + y; }
    int operator()(int by) const { return x * by; }
    ~Point() {}
};

template <class T>
auto field(T point) -> decltype(point.x)
{
    return point.x;
}

template <class T>
auto through(T* point) -> decltype(point->y)
{
    return point->y;
}

template <class T>
auto called(T point) -> decltype(point.sum())
{
    return point.sum();
}

template <class T>
auto member_pointer(T point) -> decltype(point.*(&T::x))
{
    return point.*(&T::x);
}

// The argument serves only to deduce T. T needs exactly one call operator that is no template, or
// taking its address would be ambiguous. The caller must supply an object to call through the
// result.
template <class T>
auto call_operator(T point) -> decltype(&T::operator())
{
    return &T::operator();
}

// Ends the object's lifetime but leaves its storage allocated. The comma turns the void destructor
// call into a value, 1, that can be added to a sum.
template <class T>
auto destroyed(T& point) -> decltype(point.~T(), 1)
{
    return point.~T(), 1;
}

template <class T>
auto named_call(T point) -> decltype(point.operator()(3))
{
    return point.operator()(3);
}

template <class T>
auto scoped(T) -> decltype(T::Nested::value);

} // namespace members

namespace returns {

int stored = 3;

// A bare name under decltype(auto) gives the declared type, so this returns a copy of the int.
decltype(auto) plain()
{
    return stored;
}
// The parentheses make the operand an lvalue expression, so this returns int& and a caller could
// change stored through it.
decltype(auto) parenthesized()
{
    return (stored);
}

// Returns a reference in each case. Given a temporary, as in forwarded(1), the result must be used
// before the full expression ends.
template <class T>
decltype(auto) forwarded(T&& value)
{
    return std::forward<T>(value);
}

template <class T>
decltype(auto) first(T& container)
{
    return container[0];
}

template <class F, class... Args>
decltype(auto) invoked(F&& function, Args&&... arguments)
{
    return std::forward<F>(function)(std::forward<Args>(arguments)...);
}

auto deduced()
{
    return 1.5;
}

} // namespace returns

namespace heads {

template <class T>
int with_lambdas(T seed)
{
    auto typed = []<class U>(U value) { return static_cast<int>(value); };
    auto valued = []<int N>() { return N; };
    auto packed = []<class... Us>(Us... values) { return static_cast<int>(sizeof...(values)); };
    auto constrained = []<class U>(U value, auto other) { return static_cast<int>(value + other); };
    auto templated = []<template <class> class Box>(Box<int> box) { return box.held; };
    struct IntBox {
        int held = 2;
    };
    // No argument can deduce N, so the call operator is named to pass 4; the word template is
    // needed because the closure's type depends on T. For seeds 2 and 2.5 alike the sum is 2 + 4 +
    // 3 + 3 = 12.
    return typed(seed) + valued.template operator()<4>() + packed(1, 'a', 2.0) + constrained(seed, 1L);
}

template <class U>
struct Box {
    U held;
};

int boxed()
{
    auto templated = []<template <class> class B>(B<int> box) { return box.held; };
    // V takes its type from the parameter before it, so an empty call uses int and 3.
    auto defaulted = []<class U = int, U V = 3>()
    {
        return V;
    };
    return templated(Box<int>{5}) + defaulted();
}

} // namespace heads

namespace literals {

template <auto V>
auto constant() -> decltype(V)
{
    return V;
}

template <int N>
auto shifted() -> decltype(N << 1)
{
    return N << 1;
}

template <std::nullptr_t P>
int from_null()
{
    return 0;
}

template <bool B>
int from_bool()
{
    return B;
}

template <char C, unsigned long L, long long LL>
int from_numbers()
{
    // L + LL is computed first: where unsigned long has 64 bits, 2 + -3 wraps to the largest
    // unsigned value, which the cast turns into -1. With 'a' as 97 the result is 96.
    return C + static_cast<int>(L + LL);
}

// Its members are public and not mutable, as a class must have them for its values to be template
// arguments.
struct Limits {
    int low;
    int high;
};

template <Limits L>
int span_of()
{
    return L.high - L.low;
}

// Binds to an object rather than a value, so the argument must have static storage, as wide has.
template <const Limits& L>
int span_of_reference()
{
    return L.high - L.low;
}

constexpr Limits wide{0, 100};

// A class whose value holds an array, as a string that a template takes.
template <std::size_t N>
struct Label {
    // Must stay public, or Label could no longer be the type of a template parameter.
    char text[N]{};
    constexpr Label(const char (&from)[N])
    {
        // Arrays cannot be copied by assignment, hence the loop. N counts the terminator, so "abc"
        // makes N 4.
        for (std::size_t i = 0; i < N; ++i)
            text[i] = from[i];
    }
};

template <Label L>
int label_length()
{
    // Drops the terminator: 4 - 1 = 3 for "abc".
    return sizeof(L.text) - 1;
}

template <char8_t C>
int code_unit()
{
    return C;
}

int bound_pair()
{
    static auto [first, second] = std::pair{1, 2};
    return first + second;
}

double half(double value)
{
    return value / 2;
}

// A function named in full is called by its mangled name; floating constants are written as their bits.
template <class T>
auto scaled(T value) -> decltype(literals::half(value) * 1.5 + 0.25f)
{
    return half(value) * 1.5 + 0.25f;
}

// This is pointer arithmetic, not concatenation: offset 1 points at "abel". The literal outlives
// the call; an offset to be dereferenced must lie within 0 to 5.
template <class T>
auto labelled(T offset) -> decltype("label" + offset)
{
    return "label" + offset;
}

} // namespace literals

int use_expressions()
{
    casts::Derived derived;
    // Points at a Derived, so the downcast below succeeds and counts 1.
    casts::Base* base = &derived;
    const int fixed = 4;
    members::Point point;
    members::Point* heap = new members::Point;
    int array[2] = {1, 2};
    int total =
        static_cast<int>(folds::right_sum(1, 2, 3) + folds::left_product(2L, 3L) + folds::right_with_seed(5, 4) +
                         folds::left_with_seed(1u, 2u) + folds::all_of(true, false) + folds::last_of(1, 2.5) +
                         folds::count('a', 1) + folds::expanded(1, 2));
    // Adds 2 + 1 + 4 + 0 + 3 + 44 + 3 = 57; the address term is 0 because an int lies at an even
    // address.
    total += casts::to_int(2.5) + (casts::down(base) != nullptr) + *casts::unconst(&fixed) +
             static_cast<int>(casts::address(&fixed) & 1) + static_cast<int>(casts::functional(derived)) +
             casts::c_style(300) + static_cast<int>(casts::braced(3));
#if defined(__clang__)
    total += queries::safe_copy(1) + queries::type_of(1)[0] + queries::type_named<long>()[0];
#endif
    total += static_cast<int>(queries::aligned(1.0) + queries::sized('a')) + *queries::made(3) + queries::picked(1, 2) +
             queries::negated(5) + queries::incremented(6) + queries::element(array);
    delete[] queries::made_many<short>(2);
    queries::unmade(new char('a'));
    // destroyed has already run the destructor of *heap, so only its raw storage is released
    // afterwards; a delete expression would destroy the object twice.
    total += members::field(point) + members::through(&point) + members::called(point) +
             members::member_pointer(point) + (point.*members::call_operator(point))(2) + members::destroyed(*heap) +
             members::named_call(point);
    ::operator delete(heap);
    total += returns::plain() + returns::parenthesized() + returns::forwarded(1) + returns::first(array) +
             returns::invoked([](int a, int b) { return a + b; }, 1, 2) + static_cast<int>(returns::deduced());
    total += heads::with_lambdas(2) + heads::with_lambdas(2.5) + heads::boxed();
    // Here scaled(2) is 1.0 * 1.5 + 0.25 = 1.75, cut to 1 by the cast.
    total += literals::constant<5>() + literals::constant<'c'>() + literals::shifted<3>() +
             literals::from_null<nullptr>() + literals::from_bool<true>() + literals::from_numbers<'a', 2ul, -3ll>() +
             literals::span_of<literals::Limits{1, 9}>() + literals::span_of_reference<literals::wide>() +
             static_cast<int>(literals::scaled(2)) + *literals::labelled(1) + literals::label_length<"abc">() +
             literals::code_unit<u8'x'>() + literals::bound_pair();
    try {
        total += queries::thrown(0);
    } catch (int) {
    }
    return total;
}
