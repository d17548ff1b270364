// Where a numeric constant ends, for the lexers of the languages that write numbers as C does.
#pragma once

#include "utility/text.h"

#include <string_view>

namespace kiv {

struct c_number_text {
    std::string_view text;
    bool is_floating;
};

// Takes every letter and digit, valid or not, so that an error can show the whole word.
inline c_number_text take_c_number(std::string_view& input, unsigned radix)
{
    const char prefix = input[0] == '0' ? to_lower(char_at(input, 1)) : '\0';
    const bool forced_decimal = prefix == 't' || prefix == 'd';
    const bool is_hex = prefix == 'x' || (radix > 10 && !forced_decimal);
    // A decimal number's exponent follows an "e"; a hexadecimal one's, written 0x1.8p+1, a "p", which is no digit.
    const char exponent_letter = !is_hex ? 'e' : prefix == 'x' ? 'p' : '\0';
    bool has_point = false;
    bool has_exponent = false;
    std::size_t length = 0;
    for (;; ++length) {
        const char c = to_lower(char_at(input, length));
        if (c != '\0' && c == exponent_letter && !has_exponent)
            has_point = has_exponent = true;
        else if (c == '.' && !has_point)
            has_point = true;
        else if (!is_alnum(c) &&
                 !((c == '+' || c == '-') && has_exponent && to_lower(input[length - 1]) == exponent_letter))
            break;
    }
    return {take_front(input, length), has_point};
}

} // namespace kiv
