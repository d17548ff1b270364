// std::variant visited by overloaded closures and by a generic one: the library's dispatch tables are instances of
// templates whose return types are decltype(auto) and whose arguments are packs of closures.
#include <string>
#include <variant>
#include <vector>

namespace shapes {

struct Square {
    double side;
};
struct Disc {
    double radius;
};
struct Polygon {
    std::vector<double> sides;
};

using Shape = std::variant<std::monostate, Square, Disc, Polygon>;

// Inherits from each closure and brings their call operators into one overload set. Without the
// using declaration, the same name found in several bases would be ambiguous.
template <class... Visitors>
struct overloaded : Visitors... {
    using Visitors::operator()...;
};
// Lets overloaded{...} deduce the closure types, which cannot be written out by hand.
template <class... Visitors>
overloaded(Visitors...) -> overloaded<Visitors...>;

// The visitor must accept each alternative and return one type throughout, hence 0.0 rather than
// 0. A Disc of radius 1 gives 6.28, and a Polygon without sides gives 0.
double perimeter(const Shape& shape)
{
    return std::visit(overloaded{[](std::monostate) { return 0.0; }, [](const Square& s) { return 4 * s.side; },
                                 [](const Disc& d) { return 6.28 * d.radius; },
                                 [](const Polygon& p) {
                                     double sum = 0;
                                     for (double side : p.sides)
                                         sum += side;
                                     return sum;
                                 }},
                      shape);
}

std::string describe(const std::variant<int, std::string, double>& value)
{
    return std::visit(
        [](const auto& held) -> std::string {
            // The test must be made at compile time, since to_string has no overload for a string.
            // The decay strips the const and the reference from the type of held, without which it
            // would never equal std::string.
            if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::string>)
                return held;
            else
                return std::to_string(held);
        },
        value);
}

// Compares positions in the list of alternatives, not values: for 1, 'a', 2 as variants of int and
// char, position 1 counts one. A position past the last alternative matches no variant that holds
// a value.
template <class... Alternatives>
std::size_t count_of(const std::vector<std::variant<Alternatives...>>& values, std::size_t which)
{
    std::size_t count = 0;
    for (const auto& value : values)
        count += value.index() == which;
    return count;
}

int pair_sum(const std::variant<int, long>& a, const std::variant<int, long>& b)
{
    // Instantiated for the four pairings of int and long; the cast gives them the single return
    // type that visit demands.
    return std::visit([](auto x, auto y) { return static_cast<int>(x + y); }, a, b);
}

} // namespace shapes

int use_variants()
{
    shapes::Shape shape = shapes::Disc{1.0};
    std::vector<std::variant<int, char>> values{1, 'a', 2};
    // Must come before the emplace below: once shape holds a Square, std::get for a Disc would
    // throw. The sum is 6.28 + 1 = 7.28, later cut to 7.
    double got = shapes::perimeter(shape) + static_cast<double>(std::get<shapes::Disc>(shape).radius);
    shape.emplace<shapes::Square>(shapes::Square{2.0});
    return static_cast<int>(got) + static_cast<int>(shapes::describe(std::string("x")).size()) +
           static_cast<int>(shapes::count_of(values, 1)) + shapes::pair_sum(1, 2L) +
           std::holds_alternative<shapes::Square>(shape);
}
