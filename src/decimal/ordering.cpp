// Comparing numbers, choosing between them, finding their neighbours, and classifying them.
#include "decimal/operation.h"

#include <algorithm>

namespace kiv {
namespace {

dec_number as_number(std::strong_ordering order)
{
    return dec_integer(order < 0 ? -1 : order > 0);
}

// Numbers, then infinity, then signalling NaNs, then quiet ones; of equal numbers the one with the smaller exponent.
std::strong_ordering total_order_of_magnitudes(const dec_number& a, const dec_number& b)
{
    // Infinities rank 0 along with finite numbers, which is enough here because ranks matter only
    // if one operand is a NaN. NaNs of the same kind are ordered by payload.
    const auto rank = [](const dec_number& n) { return n.kind == dec_kind::quiet_nan ? 2 : n.is_nan(); };
    if (a.is_nan() || b.is_nan())
        return rank(a) != rank(b) ? rank(a) <=> rank(b) : a.coefficient <=> b.coefficient;
    const std::strong_ordering order = dec_compare_magnitudes(a, b);
    // Puts 1 * 10^0 above 10 * 10^-1, and also tells apart zeros with different exponents.
    return order != 0 ? order : a.exponent <=> b.exponent;
}

std::strong_ordering total_order(const dec_number& a, const dec_number& b)
{
    // The sign comes before everything else, so -0 is below +0 and a negative NaN is below every
    // positive or negative number.
    if (a.negative != b.negative)
        return b.negative <=> a.negative;
    // Among negatives the larger magnitude is the lesser, hence the swap.
    return a.negative ? total_order_of_magnitudes(b, a) : total_order_of_magnitudes(a, b);
}

enum class extreme { least, greatest };

// A quiet NaN is a missing datum: the other operand wins.
dec_number choose(const dec_number& a, const dec_number& b, extreme wanted, decltype(dec_compare) compare,
                  dec_context& context)
{
    // When one operand is a quiet NaN and the other a number, both references end up at that
    // number, and it wins against itself. A signalling NaN is not replaced, so dec_operate still
    // finds and reports it.
    const dec_number& first = a.kind == dec_kind::quiet_nan && !b.is_nan() ? b : a;
    const dec_number& second = b.kind == dec_kind::quiet_nan && !a.is_nan() ? a : b;
    return dec_operate(context, first, second, [&](dec_operation& operation) {
        std::strong_ordering order = compare(first, second);
        // Breaks ties the same way whatever the order of the operands: the greatest of 10 * 10^-1
        // and 1 * 10^0 is the latter, and of -2 and 2 by magnitude it is 2.
        if (order == 0)
            order = total_order(first, second);
        // The comparison used the operands in full; just the winner is rounded to the context.
        return operation.finalize((order > 0) == (wanted == extreme::greatest) ? first : second);
    });
}

// The next number of the context above or below. It raises no condition.
dec_number neighbour(const dec_number& a, bool upward, dec_context context)
{
    // The context is a copy, so neither this mode nor the conditions that scratch gathers reach
    // the caller.
    context.round = upward ? dec_rounding::ceiling : dec_rounding::floor;
    dec_operation scratch(context);
    // Moving inward from an infinity gives the largest finite number of that sign; moving outward
    // stays there.
    if (a.is_infinite())
        return a.negative == upward ? scratch.largest_finite(a.negative) : a;
    // One place below the last digit of A and of the whole range, so the amount added is less than
    // any step and directed rounding turns it into exactly one. With 3 digits, 1.00 goes up to
    // 1.01 and down to 0.999, and zero goes up to the smallest subnormal.
    const std::int64_t below_everything = std::min(a.exponent, scratch.lowest_exponent()) - 1;
    return scratch.finalize(dec_unrounded_sum(a, dec_integer(upward ? 1 : -1, below_everything), context.digits));
}

} // namespace

dec_number dec_number_compare(const dec_number& a, const dec_number& b, dec_context& context)
{
    return dec_operate(context, a, b, [&](dec_operation&) { return as_number(dec_compare(a, b)); });
}

dec_number dec_number_compare_signal(const dec_number& a, const dec_number& b, dec_context& context)
{
    // Here a quiet NaN signals too; the comparison that follows still supplies the NaN result.
    if (a.is_nan() || b.is_nan())
        dec_context_set_status(context, dec_invalid_operation);
    return dec_number_compare(a, b, context);
}

dec_number dec_number_compare_total(const dec_number& a, const dec_number& b)
{
    // NaNs have a place in this order, so they are not propagated and no context is needed.
    return as_number(total_order(a, b));
}

dec_number dec_number_compare_total_magnitude(const dec_number& a, const dec_number& b)
{
    return as_number(total_order_of_magnitudes(a, b));
}

dec_number dec_number_max(const dec_number& a, const dec_number& b, dec_context& context)
{
    return choose(a, b, extreme::greatest, dec_compare, context);
}

dec_number dec_number_min(const dec_number& a, const dec_number& b, dec_context& context)
{
    return choose(a, b, extreme::least, dec_compare, context);
}

dec_number dec_number_max_magnitude(const dec_number& a, const dec_number& b, dec_context& context)
{
    // The sign matters just for ties: of -3 and 2 this gives -3.
    return choose(a, b, extreme::greatest, dec_compare_magnitudes, context);
}

dec_number dec_number_min_magnitude(const dec_number& a, const dec_number& b, dec_context& context)
{
    return choose(a, b, extreme::least, dec_compare_magnitudes, context);
}

dec_number dec_number_next_plus(const dec_number& a, dec_context& context)
{
    // dec_operate handles a NaN operand, and a signalling one still raises its condition, although
    // the step itself raises none.
    return dec_operate(context, a, [&](dec_operation&) { return neighbour(a, true, context); });
}

dec_number dec_number_next_minus(const dec_number& a, dec_context& context)
{
    return dec_operate(context, a, [&](dec_operation&) { return neighbour(a, false, context); });
}

// Unlike its two cousins, this one reports leaving the range of normal numbers.
dec_number dec_number_next_toward(const dec_number& a, const dec_number& b, dec_context& context)
{
    return dec_operate(context, a, b, [&](dec_operation& operation) {
        const std::strong_ordering order = dec_compare(a, b);
        // Equal operands give A with the sign of B, so 0 toward -0 becomes -0. A is not rounded to
        // the context here.
        if (order == 0)
            return dec_number_copy_sign(a, b);
        const dec_number next = neighbour(a, order < 0, context);
        // An infinite A moves inward to a finite number, so an infinity here means that a finite A
        // stepped out of the range. The conditions are set by hand because neighbour discards its
        // own.
        if (next.is_infinite())
            operation.status |= dec_overflow | dec_inexact | dec_rounded;
        else if (!dec_number_is_normal(next, context))
            operation.status |=
                dec_underflow | dec_subnormal | dec_inexact | dec_rounded | (next.is_zero() ? dec_clamped : 0);
        return next;
    });
}

bool dec_number_is_normal(const dec_number& a, const dec_context& context)
{
    // The leading digit's place decides, not the exponent alone: with emin -10, 100 * 10^-12 is
    // normal.
    return a.is_finite() && !a.is_zero() && a.adjusted_exponent() >= context.emin;
}

dec_class dec_number_class(const dec_number& a, const dec_context& context)
{
    using enum dec_class;
    if (a.is_nan())
        return a.kind == dec_kind::quiet_nan ? quiet_nan : signalling_nan;
    if (a.is_infinite())
        return a.negative ? negative_infinity : positive_infinity;
    if (a.is_zero())
        return a.negative ? negative_zero : positive_zero;
    if (dec_number_is_normal(a, context))
        return a.negative ? negative_normal : positive_normal;
    // NaNs, infinities, zeros and normal numbers have been sorted out above, so what is left is
    // subnormal.
    return a.negative ? negative_subnormal : positive_subnormal;
}

const char* dec_number_class_to_string(dec_class number_class)
{
    // Indexed by the value of the enumerator, so the names must stay in the order of dec_class.
    static constexpr const char* names[] = {"sNaN",  "NaN",   "-Infinity",  "-Normal", "-Subnormal",
                                            "-Zero", "+Zero", "+Subnormal", "+Normal", "+Infinity"};
    return names[static_cast<int>(number_class)];
}

} // namespace kiv
