// What classes bring to a symbol table: virtual tables, thunks, type information, inheriting constructors,
// conversions, the comparison operators of C++20, tags of the ABI, thread-local variables, unnamed and local types,
// and vendor extensions among the types.
#include <compare>
#include <cstdint>
#include <memory>
#include <string>

namespace bases {

struct Left {
    virtual ~Left() = default;
    virtual int left() { return 1; }
};
struct Right {
    virtual ~Right() = default;
    virtual int right() { return 2; }
    virtual Right* self() { return this; }
};
// Each base brings its own virtual table pointer. The Right part does not lie at the start of the
// object, so a call to right() through a Right has to adjust this before it reaches the override.
struct Both : Left, Right {
    int right() override { return 3; }
    // The return type is covariant: a caller that goes through Right expects a Right*, so the
    // returned Both* has to be adjusted as well.
    Both* self() override { return this; }
};
struct Shared {
    virtual ~Shared() = default;
    int shared = 0;
};
struct Upper : virtual Shared {
    virtual int upper() { return 4; }
};
struct Lower : virtual Shared {
    virtual int lower() { return 5; }
};
// Upper and Lower inherit Shared virtually, so a Diamond holds a single Shared, and naming its
// member shared is not ambiguous.
struct Diamond : Upper, Lower {
    int upper() override { return 6; }
    int lower() override { return 7; }
};

template <class T>
struct Holder {
    // U is deduced from the two pointers, which must point into the same array. For a range of 3
    // characters and a weight of 1, count is 4.
    template <class U>
    Holder(U* first, U* last, int weight) : count(static_cast<int>(last - first) + weight)
    {}
    int count;
};
struct Heir : Holder<char> {
    using Holder<char>::Holder;
};

struct Fraction {
    int top = 1;
    int bottom = 2;
    // Compares top first and bottom only on a tie, not the value of the fraction: {1, 2} orders
    // before {2, 8}. Defaulting it also supplies ==.
    friend auto operator<=>(const Fraction&, const Fraction&) = default;
    explicit operator double() const { return static_cast<double>(top) / bottom; }
    // Converts to a pointer of whatever type the context asks for, and the result is null.
    template <class T>
    operator T*() const
    {
        return nullptr;
    }
    // Adds the tops alone and leaves bottom as it is: {1, 2} += {1, 3} gives {2, 2}. The & limits
    // it to lvalues.
    Fraction& operator+=(const Fraction& other) &
    {
        top += other.top;
        return *this;
    }
    // Callable on rvalues only, hence the temporary Fraction{} in use_classes.
    Fraction operator-() const&& { return {-top, bottom}; }
};

// Being inline, the namespace lets callers write bases::Table without naming current.
inline namespace [[gnu::abi_tag("v2")]] current {
struct [[gnu::abi_tag("cached")]] Table
{
    int rows = 0;
};
[[gnu::abi_tag("fast")]] int rows_of(const Table& table)
{
    return table.rows;
}
} // namespace current

// A temporary bound to a reference lives as long as the reference, in a variable of its own.
const std::string& greeting = std::string("hello");
// Each thread has its own copy, initialised separately.
thread_local std::string last_error = "none";
thread_local int depth = 0;

struct {
    int unnamed_field = 3;
} unnamed_instance;

enum class Colour : std::uint8_t { red, green };
enum { anonymous_enumerator = 7 };

using Quad = int __attribute__((vector_size(16)));
using Pair = double __attribute__((vector_size(16)));

// Works lane by lane: {1, 2, 3, 4} gives {2, 4, 6, 8}.
Quad doubled(Quad value)
{
    return value + value;
}
Pair halved(Pair value)
{
    return value / 2;
}
__int128 widened(long value, unsigned __int128 more)
{
    return value + static_cast<__int128>(more);
}
std::nullptr_t nothing(std::nullptr_t value, decltype(nullptr)* where)
{
    // A null where is allowed and falls back to value.
    return where ? *where : value;
}
int complex_parts(_Complex double value)
{
    return static_cast<int>(__real__ value + __imag__ value);
}
Colour next(Colour colour)
{
    return colour == Colour::red ? Colour::green : Colour::red;
}
int restricted(int* __restrict__ into, const volatile int* from)
{
    return *into = *from;
}
int by_function(int (*function)(int), int (&reference)(int), int (Left::*method)(), int Fraction::*field)
{
    Both both;
    Fraction fraction;
    // With the arguments from use_classes this is 2 + 4 + 1 + 1 = 8; Both does not override
    // left(), so the call through the member pointer gives 1.
    return function(1) + reference(2) + (both.*method)() + fraction.*field;
}

int twice(int value)
{
    return 2 * value;
}

template <class T>
int local_types(T value)
{
    struct Local {
        T held;
        int get() const { return static_cast<int>(held); }
    };
    // Each instance of the template has its own counter, so the calls with 1 and with 'a' both
    // count from 1.
    static int calls = 0;
    struct {
        int get(T held) { return static_cast<int>(held) + 1; }
    } unnamed;
    // For value = 1 the first call gives 1 + 2 + 1 = 4.
    return Local{value}.get() + unnamed.get(value) + ++calls;
}

} // namespace bases

int use_classes()
{
    bases::Both both;
    bases::Diamond diamond;
    char letters[] = "abc";
    bases::Heir heir(letters, letters + 3, 1);
    bases::Fraction half, third{1, 3};
    half += third;
    // half is {2, 2} by now and third is {1, 3}, so the tops decide: half is greater, and compared
    // < 0 adds 0 below.
    auto compared = half <=> third;
    int* none = half;
    bases::Table table;
    auto owned = std::make_unique<bases::Both>();
    bases::Left& left = both;
    bases::Right& right = both;
    // Calls through left and right dispatch on the real object, so right.right() and
    // right.self()->right() both give 3.
    return both.left() + right.right() + right.self()->right() + left.left() + diamond.upper() + diamond.lower() +
           heir.count + (compared < 0) + (none == nullptr) + static_cast<int>(static_cast<double>(half)) +
           (-bases::Fraction{}).top + bases::rows_of(table) + static_cast<int>(bases::last_error.size()) +
           bases::depth + static_cast<int>(bases::greeting.size()) + bases::unnamed_instance.unnamed_field +
           bases::anonymous_enumerator + bases::doubled(bases::Quad{1, 2, 3, 4})[0] +
           static_cast<int>(bases::halved(bases::Pair{2, 4})[0]) + static_cast<int>(bases::widened(1, 2)) +
           (bases::nothing(nullptr, nullptr) == nullptr) + bases::complex_parts(1.0) +
           static_cast<int>(bases::next(bases::Colour::red)) +
           bases::by_function(bases::twice, bases::twice, &bases::Left::left, &bases::Fraction::top) +
           bases::local_types(1) + bases::local_types('a') + owned->left();
}
