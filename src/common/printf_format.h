// Taking apart the format that a user gives to "printf" or to a dynamic printf.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// The sizes are the target's: a long and a pointer are 32 bits.
enum class printf_class {
    literal, // may still hold "%%"
    int_argument,
    long_argument,
    long_long_argument,
    pointer,
    string,
    wide_string,
    wide_character,
    double_argument,
    long_double_argument,
    decimal_float,
};

// A conversion's text runs from its "%" to its letter; the two wide classes end in a plain "s".
struct printf_piece {
    std::string text;
    printf_class argument_class;
};

// `text` starts after the opening quote and is left at the closing one, or at its end. Literal pieces, possibly empty,
// stand before, between and after the conversions.
std::vector<printf_piece> split_format_string(std::string_view& text);

} // namespace kiv
