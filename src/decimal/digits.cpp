// Operations that treat a coefficient as a row of digits as wide as the precision, and those that only touch the sign.
#include "decimal/operation.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace kiv {
namespace {

// A string of zeros and ones.
bool is_logical(const dec_number& a)
{
    // Zero passes, as its text is "0". Looking at the digits comes last, after the cheap tests.
    return a.is_finite() && !a.negative && a.exponent == 0 &&
           a.coefficient.to_digits().find_first_not_of("01") == std::string::npos;
}

template <class Combine>
dec_number combine_digits(const dec_number& a, const dec_number& b, dec_context& context, Combine combine)
{
    return dec_operate(context, [&](dec_operation& operation) {
        // Both operands must be rows of zeros and ones, or COMBINE would be given digits for which
        // the bitwise functions mean nothing.
        if (!is_logical(a) || !is_logical(b))
            return operation.invalid();
        std::string digits;
        // Builds the row from the top down. Positions above an operand's length read as 0, and its
        // digits beyond the precision are ignored.
        for (std::int64_t position = operation.precision(); position-- > 0;)
            digits += combine(a.coefficient.digit(position), b.coefficient.digit(position)) ? '1' : '0';
        return dec_number{dec_coefficient::from_digits(digits)};
    });
}

// To the left for a positive count. What leaves the row is lost.
dec_coefficient shifted(dec_coefficient row, std::int64_t count, std::int64_t width)
{
    // Digits that would leave on the left are cut before the zeros come in. With a width of 5,
    // 12345 moved by 2 keeps 345 and becomes 34500; moved by -2 it becomes 123.
    row.keep_low_digits(std::min(width, width - count));
    if (count > 0)
        row.append_zeros(count);
    else
        row.drop_low_digits(-count);
    return row;
}

dec_number move_digits(const dec_number& a, const dec_number& b, bool wraps_around, dec_context& context)
{
    return dec_operate(context, a, b, [&](dec_operation& operation) {
        const std::int64_t width = operation.precision();
        const auto count = b.exponent == 0 ? dec_get_int(b) : std::nullopt;
        // This bound keeps the number of digits that shifted() retains from going negative.
        if (!count || std::abs(*count) > width)
            return operation.invalid();
        dec_number moved = a;
        moved.coefficient = shifted(a.coefficient, *count, width);
        // Brings back what fell off, by a shift the other way: for 12345 moved by 2 in a width of
        // 5, a shift by -3 gives 12, and 34500 + 12 = 34512. The two parts share no positions, so
        // nothing carries. For a count of 0 this part is zero.
        if (wraps_around)
            moved.coefficient += shifted(a.coefficient, *count > 0 ? *count - width : *count + width, width);
        return moved;
    });
}

dec_number with_sign(dec_number a, bool negative)
{
    // Changes the sign whatever the kind, NaNs and zeros included. Its callers take no context, so
    // they can report no condition.
    a.negative = negative;
    return a;
}

} // namespace

dec_number dec_number_and(const dec_number& a, const dec_number& b, dec_context& context)
{
    return combine_digits(a, b, context, std::bit_and());
}

dec_number dec_number_or(const dec_number& a, const dec_number& b, dec_context& context)
{
    return combine_digits(a, b, context, std::bit_or());
}

dec_number dec_number_xor(const dec_number& a, const dec_number& b, dec_context& context)
{
    return combine_digits(a, b, context, std::bit_xor());
}

dec_number dec_number_invert(const dec_number& a, dec_context& context)
{
    // Comparing with a row of zeros turns each 0 into 1 and each 1 into 0 across the whole
    // precision: with three digits, 101 gives 10 and 0 gives 111.
    return combine_digits(a, {}, context, std::equal_to());
}

dec_number dec_number_shift(const dec_number& a, const dec_number& b, dec_context& context)
{
    return move_digits(a, b, false, context);
}

dec_number dec_number_rotate(const dec_number& a, const dec_number& b, dec_context& context)
{
    return move_digits(a, b, true, context);
}

dec_number dec_number_copy(const dec_number& a)
{
    return a;
}

dec_number dec_number_copy_abs(const dec_number& a)
{
    return with_sign(a, false);
}

dec_number dec_number_copy_negate(const dec_number& a)
{
    return with_sign(a, !a.negative);
}

dec_number dec_number_copy_sign(const dec_number& a, const dec_number& b)
{
    return with_sign(a, b.negative);
}

} // namespace kiv
