// Addition, multiplication and the divisions.
#include "decimal/operation.h"

#include <algorithm>
#include <utility>

namespace kiv {
namespace {

// Neither operand is a NaN in any of these.

dec_number dec_number_add_core(const dec_number& a, const dec_number& b, dec_operation& operation)
{
    if (a.is_infinite() && b.is_infinite() && a.negative != b.negative)
        return operation.invalid();
    if (a.is_infinite() || b.is_infinite())
        return a.is_infinite() ? a : b;
    dec_number sum = dec_unrounded_sum(a, b, operation.precision());
    if (sum.is_zero())
        sum.negative = a.negative == b.negative ? a.negative : operation.context.round == dec_rounding::floor;
    return operation.finalize(std::move(sum));
}

dec_number dec_multiply_core(const dec_number& a, const dec_number& b, dec_operation& operation)
{
    if (a.is_finite() && b.is_finite())
        return dec_exact_product(a, b);
    return a.is_zero() || b.is_zero() ? operation.invalid() : dec_infinity(a.negative != b.negative);
}

// The quotient when an operand is infinite or the divisor is zero.
std::optional<dec_number> special_quotient(const dec_number& a, const dec_number& b, dec_operation& operation)
{
    const bool negative = a.negative != b.negative;
    if (a.is_infinite())
        return b.is_infinite() ? operation.invalid() : dec_infinity(negative);
    if (b.is_infinite())
        return dec_signed_zero(negative);
    if (!b.is_zero())
        return std::nullopt;
    if (a.is_zero())
        return operation.invalid(dec_division_undefined);
    operation.status |= dec_division_by_zero;
    return dec_infinity(negative);
}

struct integer_division {
    dec_number quotient;
    dec_number remainder;
};

// None when the quotient has more digits than the precision. With NEAREST it is rounded, a tie going to the even one.
std::optional<integer_division> divide_to_integer(dec_number a, dec_number b, bool nearest, std::int64_t precision)
{
    const std::int64_t exponent = std::min(a.exponent, b.exponent);
    const std::int64_t size_difference = a.is_zero() ? -2 : a.adjusted_exponent() - b.adjusted_exponent();
    if (size_difference > precision)
        return std::nullopt;
    dec_pad_to_exponent(a, exponent);
    integer_division result{dec_signed_zero(a.negative != b.negative), a};
    if (size_difference < -1)
        return result;

    dec_pad_to_exponent(b, exponent);
    dec_coefficient& quotient = result.quotient.coefficient = std::move(a.coefficient);
    dec_coefficient& remainder = result.remainder.coefficient = quotient.divide(b.coefficient);
    dec_coefficient shortfall = std::move(b.coefficient -= remainder);
    if (nearest && (shortfall < remainder || (shortfall == remainder && quotient.is_odd()))) {
        quotient += dec_coefficient(1);
        remainder = std::move(shortfall);
        result.remainder.negative = !a.negative;
    }
    return quotient.digits() <= precision ? std::optional(result) : std::nullopt;
}

dec_number remainder_of(const dec_number& a, const dec_number& b, bool nearest, dec_context& context)
{
    return dec_operate(context, a, b, [&](dec_operation& operation) {
        if (a.is_infinite() || b.is_zero())
            return operation.invalid(a.is_zero() ? dec_division_undefined : dec_invalid_operation);
        if (b.is_infinite())
            return operation.finalize(a);
        const auto division = divide_to_integer(a, b, nearest, operation.precision());
        return division ? operation.finalize(division->remainder) : operation.invalid(dec_division_impossible);
    });
}

} // namespace

dec_number dec_unrounded_sum(dec_number a, dec_number b, std::int64_t precision)
{
    if (a.exponent < b.exponent)
        std::swap(a, b);
    // Far below the last digit that will be kept, all that matters of the smaller operand is its sign.
    const std::int64_t negligible = std::min(a.exponent, a.adjusted_exponent() - precision) - 2;
    if (!a.is_zero() && b.adjusted_exponent() < negligible)
        b = {dec_coefficient(!b.is_zero()), negligible, b.negative};

    dec_pad_to_exponent(a, b.exponent);
    if (a.coefficient < b.coefficient)
        std::swap(a, b);
    if (a.negative == b.negative)
        a.coefficient += b.coefficient;
    else
        a.coefficient -= b.coefficient;
    a.negative &= !a.is_zero();
    return a;
}

dec_number dec_exact_product(const dec_number& a, const dec_number& b)
{
    return {a.coefficient * b.coefficient, a.exponent + b.exponent, a.negative != b.negative};
}

dec_number dec_unrounded_quotient(const dec_number& a, const dec_number& b, std::int64_t precision)
{
    const std::int64_t ideal_exponent = a.exponent - b.exponent;
    const std::int64_t needed = std::max<std::int64_t>(0, precision + 1 + b.digits() - a.digits());
    // A quotient that ends at all does so within a few digits for each of the divisor's. Trying that first saves
    // an exact division from paying for a huge precision.
    for (std::int64_t extra = std::min(needed, 4 * b.digits());; extra = needed) {
        dec_number quotient{a.coefficient, ideal_exponent, a.negative != b.negative};
        if (a.is_zero())
            return quotient;
        dec_pad_to_exponent(quotient, ideal_exponent - extra);
        const bool exact = quotient.coefficient.divide(b.coefficient).is_zero();
        if (exact)
            dec_strip_zeros(quotient, ideal_exponent);
        else
            dec_append_sticky_digit(quotient);
        if (exact || extra == needed)
            return quotient;
    }
}

dec_number dec_number_add(const dec_number& a, const dec_number& b, dec_context& context)
{
    return dec_operate(context, a, b, [&](dec_operation& operation) { return dec_number_add_core(a, b, operation); });
}

dec_number dec_number_subtract(const dec_number& a, const dec_number& b, dec_context& context)
{
    return dec_number_add(a, b.is_nan() ? b : dec_number_copy_negate(b), context);
}

dec_number dec_number_plus(const dec_number& a, dec_context& context)
{
    return dec_number_add(dec_signed_zero(false, a.exponent), a, context);
}

dec_number dec_number_minus(const dec_number& a, dec_context& context)
{
    return dec_number_subtract(dec_signed_zero(false, a.exponent), a, context);
}

dec_number dec_number_abs(const dec_number& a, dec_context& context)
{
    return a.negative ? dec_number_minus(a, context) : dec_number_plus(a, context);
}

dec_number dec_number_multiply(const dec_number& a, const dec_number& b, dec_context& context)
{
    return dec_operate(context, a, b, [&](dec_operation& operation) {
        return operation.finalize(dec_multiply_core(a, b, operation));
    });
}

dec_number dec_number_fma(const dec_number& a, const dec_number& b, const dec_number& c, dec_context& context)
{
    return dec_operate(context, [&](dec_operation& operation) {
        const std::optional<dec_number> nan_factor = operation.propagate_nans(a, b);
        const dec_number product = nan_factor ? *nan_factor : dec_multiply_core(a, b, operation);
        if (operation.status & dec_invalid_operation)
            return product;
        const std::optional<dec_number> nan = operation.propagate_nans(product, c);
        return nan ? *nan : dec_number_add_core(product, c, operation);
    });
}

dec_number dec_number_divide(const dec_number& a, const dec_number& b, dec_context& context)
{
    return dec_operate(context, a, b, [&](dec_operation& operation) {
        std::optional<dec_number> quotient = special_quotient(a, b, operation);
        if (!quotient)
            return operation.finalize(dec_unrounded_quotient(a, b, operation.precision()));
        // Dividing by infinity gives the smallest zero there is.
        quotient->exponent = quotient->is_zero() ? operation.lowest_exponent() - 1 : 0;
        return operation.finalize(*quotient);
    });
}

dec_number dec_number_divide_integer(const dec_number& a, const dec_number& b, dec_context& context)
{
    return dec_operate(context, a, b, [&](dec_operation& operation) {
        if (const auto quotient = special_quotient(a, b, operation))
            return *quotient;
        const auto division = divide_to_integer(a, b, false, operation.precision());
        return division ? operation.finalize(division->quotient) : operation.invalid(dec_division_impossible);
    });
}

dec_number dec_number_remainder(const dec_number& a, const dec_number& b, dec_context& context)
{
    return remainder_of(a, b, false, context);
}

dec_number dec_number_remainder_near(const dec_number& a, const dec_number& b, dec_context& context)
{
    return remainder_of(a, b, true, context);
}

} // namespace kiv
