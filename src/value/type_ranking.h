// How classes are related, and how well an argument suits a parameter.
#pragma once

#include <compare>
#include <optional>
#include <span>
#include <vector>

namespace kiv {

struct field;
struct type;
struct value;

bool types_equal(type* a, type* b);
bool class_types_same(const type* a, const type* b);

// The number of derivation steps; none when `base` is not an ancestor.
std::optional<int> distance_to_ancestor(type* base, type* derived, bool public_only);
bool is_ancestor(type* base, type* derived);
bool is_public_ancestor(type* base, type* derived);

// Whether the object has exactly one subobject of that class.
bool is_unique_ancestor(type* base, value* object);

// The cost of a conversion; less is better.
struct overload_rank {
    int rank = 0;
    int subrank = 0; // derivation steps

    auto operator<=>(const overload_rank&) const = default;
    overload_rank operator+(overload_rank other) const { return {rank + other.rank, subrank + other.subrank}; }
};

inline constexpr overload_rank exact_match{0};
inline constexpr overload_rank nonstandard_conversion{10};
inline constexpr overload_rank incompatible_types{100};

// Element 0 rates the number of arguments, element i the i-th argument.
using badness_vector = std::vector<overload_rank>;

enum class badness_order { identical, incomparable, better, worse };

// `argument_value` may be null; it tells the null pointer constant from other integers.
overload_rank rank_one_type(type* parameter, type* argument, value* argument_value);
badness_vector rank_function(std::span<const field> parameters, std::span<value* const> arguments);
badness_order compare_badness(const badness_vector& a, const badness_vector& b);

extern int overload_debug;

} // namespace kiv
