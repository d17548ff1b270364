// Operations that read or set a number's exponent.
#include "decimal/operation.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace kiv {
namespace {

// The value of A, rounded if need be, with that exponent.
dec_number with_exponent(dec_number a, std::int64_t exponent, dec_operation& operation)
{
    // Tested before any padding, which could otherwise build an enormous coefficient. At precision
    // 3, 12.5 cannot have exponent -2, since 1 + 2 >= 3 and 12.50 needs four digits. A zero does
    // not grow when padded, so it is exempt.
    const bool too_long = !a.is_zero() && a.adjusted_exponent() - exponent >= operation.precision();
    if (exponent < operation.lowest_exponent() || exponent > operation.context.emax || too_long)
        return operation.invalid();
    // A higher exponent costs digits and so needs rounding; a lower or equal one only appends
    // zeros and leaves the value exact.
    if (exponent > a.exponent)
        operation.round_to_exponent(a, exponent);
    else
        dec_pad_to_exponent(a, exponent);
    // Rounding can carry into a new digit that the first test did not foresee: at precision 3,
    // rounding half up, 99.95 with exponent -1 becomes 100.0, which is one digit too long.
    if (a.digits() > operation.precision() || a.adjusted_exponent() > operation.context.emax)
        return operation.invalid();

    a = operation.finalize(std::move(a));
    operation.status &= ~dec_underflow; // the caller asked for this exponent
    return a;
}

dec_number to_integral(const dec_number& a, dec_status ignored, dec_context& context)
{
    return dec_operate(context, a, [&](dec_operation& operation) {
        dec_number integral = a;
        // A number with a non-negative exponent is already an integer and is returned with that
        // exponent unchanged.
        if (a.exponent < 0)
            operation.round_to_exponent(integral, 0);
        // Rounding has set its conditions by now, so the ones to ignore must be cleared after it.
        operation.status &= ~ignored;
        return integral;
    });
}

} // namespace

dec_number dec_number_logb(const dec_number& a, dec_context& context)
{
    return dec_operate(context, a, [&](dec_operation& operation) {
        if (a.is_zero())
            operation.status |= dec_division_by_zero;
        // Zero gives minus infinity along with the condition above; an infinity of either sign
        // gives plus infinity.
        if (a.is_zero() || a.is_infinite())
            return dec_infinity(a.is_zero());
        return operation.finalize(dec_integer(a.adjusted_exponent()));
    });
}

dec_number dec_number_scaleb(const dec_number& a, const dec_number& b, dec_context& context)
{
    return dec_operate(context, a, b, [&](dec_operation& operation) {
        const auto scale = b.exponent == 0 ? dec_get_int(b) : std::nullopt;
        // The scale must be an integer written with exponent 0 and within twice the sum of emax
        // and precision: for 96 and 7 that is 206.
        if (!scale ||
            std::abs(*scale) > std::min<std::int64_t>(2 * (context.emax + operation.precision()), dec_max_digits))
            return operation.invalid();
        // Infinity is passed through only after the scale has been checked, so a bad scale is
        // invalid for it too.
        return a.is_infinite() ? a : operation.finalize({a.coefficient, a.exponent + *scale, a.negative});
    });
}

dec_number dec_number_quantize(const dec_number& a, const dec_number& b, dec_context& context)
{
    return dec_operate(context, a, b, [&](dec_operation& operation) {
        // Two infinities give the first operand; an infinity with a finite number is invalid.
        if (a.is_infinite() || b.is_infinite())
            return a.kind == b.kind ? a : operation.invalid();
        // Only the exponent of B matters, not its digits: 2.17 quantized to 0.001 or to 0.005
        // gives 2.170.
        return with_exponent(a, b.exponent, operation);
    });
}

dec_number dec_number_rescale(const dec_number& a, const dec_number& b, dec_context& context)
{
    return dec_operate(context, a, b, [&](dec_operation& operation) {
        if (a.is_infinite() || b.is_infinite())
            return a.kind == b.kind ? a : operation.invalid();
        // Here the value of B is the exponent wanted, where quantize takes the exponent B has.
        const auto exponent = dec_get_int(b);
        return exponent ? with_exponent(a, *exponent, operation) : operation.invalid();
    });
}

bool dec_number_same_quantum(const dec_number& a, const dec_number& b)
{
    // NaNs match each other even if only one is signalling. Finite numbers are compared by
    // exponent alone, whatever their values.
    return (a.is_nan() && b.is_nan()) || (a.kind == b.kind && a.exponent == b.exponent);
}

dec_number dec_number_reduce(const dec_number& a, dec_context& context)
{
    return dec_operate(context, a, [&](dec_operation& operation) {
        // Finalized before stripping, because rounding can produce new trailing zeros.
        dec_number reduced = operation.finalize(a);
        // The limit stops the stripping from raising the exponent beyond what the context permits.
        dec_strip_zeros(reduced, context.clamp ? operation.highest_full_exponent() : context.emax);
        return reduced.is_zero() ? dec_signed_zero(a.negative) : reduced;
    });
}

// The zeros of an integer written without an exponent are significant.
dec_number dec_number_trim(const dec_number& a)
{
    dec_number trimmed = a;
    // With an exponent of 0 or less, stripping stops at the point: 1.200 becomes 1.2 and 10.00
    // becomes 10, not 1E+1. With a positive exponent it goes on, and 10E+1 becomes 1E+2.
    if (a.is_finite())
        dec_strip_zeros(trimmed, a.exponent <= 0 ? 0 : std::numeric_limits<std::int32_t>::max());
    return a.is_zero() ? dec_signed_zero(a.negative) : trimmed;
}

dec_number dec_number_to_integral_exact(const dec_number& a, dec_context& context)
{
    // Ignores nothing, so a caller can tell from the status whether digits were lost; the next
    // function hides that.
    return to_integral(a, 0, context);
}

dec_number dec_number_to_integral_value(const dec_number& a, dec_context& context)
{
    return to_integral(a, dec_inexact | dec_rounded, context);
}

} // namespace kiv
