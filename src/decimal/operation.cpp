// Rounding and finishing a result, and the small steps that many operations share.
#include "decimal/operation.h"

#include <algorithm>

namespace kiv {

dec_number dec_operation::invalid(dec_status condition)
{
    // Replaces the conditions met so far instead of adding to them, so an operation that fails
    // halfway reports just the failure.
    status = condition;
    return {.kind = dec_kind::quiet_nan};
}

std::optional<dec_number> dec_operation::propagate_nans(const dec_number& a, const dec_number& b)
{
    if (!a.is_nan() && !b.is_nan())
        return std::nullopt;
    // A signalling NaN goes before a quiet one, and A before B when both are alike: quiet A with
    // signalling B gives B.
    const bool prefers_first = a.kind == dec_kind::signalling_nan || (a.is_nan() && b.kind != dec_kind::signalling_nan);
    dec_number nan = prefers_first ? a : b;
    if (nan.kind == dec_kind::signalling_nan)
        status |= dec_invalid_operation;
    nan.kind = dec_kind::quiet_nan;
    // An interchange format has room for one digit less than its precision.
    nan.coefficient.keep_low_digits(precision() - context.clamp);
    return nan;
}

bool dec_operation::rounds_away(const dec_number& truncated, unsigned first_dropped, bool more_dropped)
{
    const bool above_half = first_dropped > 5 || (first_dropped == 5 && more_dropped);
    switch (context.round) {
    case dec_rounding::ceiling: return !truncated.negative;
    case dec_rounding::up: return true;
    case dec_rounding::half_up: return first_dropped >= 5;
    // An exact half goes to the even neighbour: 25 becomes 2 and 35 becomes 4.
    case dec_rounding::half_even: return above_half || (first_dropped == 5 && truncated.coefficient.is_odd());
    case dec_rounding::half_down: return above_half;
    case dec_rounding::down: return false;
    case dec_rounding::floor: return truncated.negative;
    // Steps up from a last digit of 0 or 5, so an inexact result does not pass for an exact one or
    // a half when rounded again.
    case dec_rounding::zero_five_up: return truncated.coefficient.digit(0) % 5 == 0;
    }
    // Reached when the mode is none of the above; dec_operate sees the condition and turns the
    // result into a NaN.
    status |= dec_invalid_context;
    return false;
}

// The new exponent must be above the old one. With 12345 and exponent 2, the first dropped digit
// is 4, more is dropped after it, and 123 is left to round.
void dec_operation::round_to_exponent(dec_number& number, std::int64_t exponent)
{
    const std::int64_t dropped = exponent - number.exponent;
    number.exponent = exponent;
    if (number.coefficient.is_zero())
        return;
    // Both facts about the dropped digits have to be read before they are cut off.
    const unsigned first_dropped = number.coefficient.digit(dropped - 1);
    const bool more_dropped = number.coefficient.trailing_zeros() < dropped - 1;
    number.coefficient.drop_low_digits(dropped);

    status |= dec_rounded;
    // Dropping zeros alone, as from 1200 to 12, is rounded but not inexact.
    if (first_dropped == 0 && !more_dropped)
        return;
    status |= dec_inexact;
    if (rounds_away(number, first_dropped, more_dropped))
        number.coefficient += dec_coefficient(1);
}

dec_number dec_operation::largest_finite(bool negative) const
{
    // With 3 digits and emax 5 this is 999 * 10^3, or 9.99 * 10^5.
    return {dec_coefficient::all_nines(precision()), highest_full_exponent(), negative};
}

// The modes that would not round away from the largest number stay at it.
dec_number dec_operation::overflow(bool negative)
{
    status |= dec_overflow | dec_inexact | dec_rounded;
    // Asks the rounding mode about a 9 followed by more nines. That is above half, so the half
    // modes give infinity, while zero_five_up stays finite because 9 is neither 0 nor 5.
    return rounds_away({dec_coefficient(9), 0, negative}, 9, true) ? dec_infinity(negative) : largest_finite(negative);
}

dec_number dec_operation::finalize(dec_number number)
{
    if (!number.is_finite())
        return number;
    const std::int64_t highest_exponent = context.clamp ? highest_full_exponent() : context.emax;
    if (number.is_zero()) {
        const std::int64_t exponent = std::max(lowest_exponent(), std::min(number.exponent, highest_exponent));
        status |= exponent != number.exponent ? dec_clamped : 0;
        return dec_signed_zero(number.negative, exponent);
    }

    // Taken before rounding, so a number that rounds up to the smallest normal one still counts as
    // subnormal.
    const bool is_subnormal = number.adjusted_exponent() < context.emin;
    // The exponent that leaves a full coefficient, but no lower than the range allows; there a
    // subnormal loses digits. With 3 digits, 12345 gets exponent 2.
    const std::int64_t last_place = std::max(number.adjusted_exponent() - precision() + 1, lowest_exponent());
    if (number.exponent < last_place) {
        round_to_exponent(number, last_place);
        // A carry made 999.9 into 1000, one digit too long. The second call drops just a zero, so
        // the value is not rounded twice.
        if (number.digits() > precision()) // it was all nines
            round_to_exponent(number, last_place + 1);
    }
    // An exact subnormal does not underflow. This must follow the rounding, which sets dec_inexact
    // and may leave zero.
    if (is_subnormal)
        status |= dec_subnormal | (status & dec_inexact ? dec_underflow : 0) | (number.is_zero() ? dec_clamped : 0);

    // Checked after rounding, since a carry can lift the number past emax.
    if (number.adjusted_exponent() > context.emax)
        return overflow(number.negative);
    // Happens under clamping: with 3 digits and emax 5, 1 * 10^5 becomes 100 * 10^3. The overflow
    // check above ensures that the added zeros fit the precision.
    if (number.exponent > highest_exponent) {
        dec_pad_to_exponent(number, highest_exponent);
        status |= dec_clamped;
    }
    return number;
}

dec_number dec_integer(std::int64_t integer, std::int64_t exponent)
{
    return {dec_coefficient(static_cast<std::uint64_t>(integer < 0 ? -integer : integer)), exponent, integer < 0};
}

dec_number dec_infinity(bool negative)
{
    return {.negative = negative, .kind = dec_kind::infinity};
}

dec_number dec_signed_zero(bool negative, std::int64_t exponent)
{
    return {.exponent = exponent, .negative = negative};
}

void dec_pad_to_exponent(dec_number& number, std::int64_t exponent)
{
    number.coefficient.append_zeros(number.exponent - exponent);
    number.exponent = exponent;
}

void dec_strip_zeros(dec_number& number, std::int64_t limit)
{
    // The count is zero or negative when the exponent is already at or past the limit, and then
    // nothing changes.
    const std::int64_t count = std::min(number.coefficient.trailing_zeros(), limit - number.exponent);
    if (count > 0) {
        number.coefficient.drop_low_digits(count);
        number.exponent += count;
    }
}

void dec_append_sticky_digit(dec_number& number)
{
    // A remainder after 25 gives 251, which rounds as above half and not as a tie.
    dec_pad_to_exponent(number, number.exponent - 1);
    number.coefficient += dec_coefficient(1);
}

bool dec_is_integer(const dec_number& number)
{
    // 1200 * 10^-2 passes, as its two trailing zeros cover the exponent; 1250 * 10^-2 does not.
    return number.is_zero() || (number.is_finite() && number.exponent + number.coefficient.trailing_zeros() >= 0);
}

std::optional<std::int64_t> dec_get_int(const dec_number& number)
{
    if (number.is_zero())
        return 0;
    // Staying below 10^18 keeps the magnitude within 64 signed bits.
    if (!dec_is_integer(number) || number.adjusted_exponent() >= 18)
        return std::nullopt;
    dec_number whole = number;
    // Stripping brings a negative exponent up to 0 and padding brings a positive one down, so at
    // most one of the two calls changes anything.
    dec_strip_zeros(whole, 0);
    dec_pad_to_exponent(whole, 0);
    const auto magnitude = static_cast<std::int64_t>(whole.coefficient.to_integer());
    return number.negative ? -magnitude : magnitude;
}

std::strong_ordering dec_compare_magnitudes(const dec_number& a, const dec_number& b)
{
    if (a.is_infinite() || b.is_infinite())
        return a.is_infinite() <=> b.is_infinite();
    // The operands are swapped because a zero is the smaller one.
    if (a.is_zero() || b.is_zero())
        return b.is_zero() <=> a.is_zero();
    // Settles numbers of different size without padding, which could otherwise take as many zeros
    // as the exponents differ by.
    if (a.adjusted_exponent() != b.adjusted_exponent())
        return a.adjusted_exponent() <=> b.adjusted_exponent();
    dec_number x = a;
    dec_number y = b;
    dec_pad_to_exponent(x.exponent > y.exponent ? x : y, std::min(x.exponent, y.exponent));
    return x.coefficient <=> y.coefficient;
}

std::strong_ordering dec_compare(const dec_number& a, const dec_number& b)
{
    // A negative zero is not below zero, so it equals a positive one.
    const bool a_below_zero = a.negative && !a.is_zero();
    const bool b_below_zero = b.negative && !b.is_zero();
    if (a_below_zero != b_below_zero)
        return b_below_zero <=> a_below_zero;
    return a_below_zero ? dec_compare_magnitudes(b, a) : dec_compare_magnitudes(a, b);
}

} // namespace kiv
