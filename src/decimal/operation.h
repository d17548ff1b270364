// What all decimal operations are made of. Private to the library.
//
// An operation works its result out exactly, or to more digits than the precision with a last digit that is not zero
// if anything was left out, and then rounds it once.
#pragma once

#include "decimal/number.h"

#include <compare>
#include <new>
#include <optional>

namespace kiv {

// One operation: the context as it found it, and the conditions that it has met.
class dec_operation {
public:
    explicit dec_operation(const dec_context& context) : context(context) {}

    std::int64_t precision() const { return context.digits; }
    std::int64_t lowest_exponent() const { return context.emin - precision() + 1; }
    std::int64_t highest_full_exponent() const { return context.emax - precision() + 1; }

    // Notes a condition of the invalid-operation group and gives its result.
    dec_number invalid(dec_status condition = dec_invalid_operation);

    // The result, when an operand is a NaN.
    std::optional<dec_number> propagate_nans(const dec_number& a, const dec_number& b = {});

    // Makes the exponent larger, rounding in the context's mode.
    void round_to_exponent(dec_number& number, std::int64_t exponent);

    // Fits a number to the context: its precision, its range and its clamping.
    dec_number finalize(dec_number number);

    dec_number largest_finite(bool negative) const;

    dec_context context;
    dec_status status = 0;

private:
    bool rounds_away(const dec_number& truncated, unsigned first_dropped, bool more_dropped);
    dec_number overflow(bool negative);
};

// Runs COMPUTE as one operation, and passes its conditions on to the context.
template <class Compute>
dec_number dec_operate(dec_context& context, Compute compute)
{
    dec_operation operation(context);
    dec_number result;
    try {
        result = compute(operation);
    } catch (const std::bad_alloc&) {
        result = operation.invalid(dec_insufficient_storage);
    }
    if (operation.status & dec_invalid_context)
        result = operation.invalid(dec_invalid_context);
    dec_context_set_status(context, operation.status);
    return result;
}

// The same for an operation that answers a NaN with a NaN, so that COMPUTE sees none.
template <class Compute>
dec_number dec_operate(dec_context& context, const dec_number& a, const dec_number& b, Compute compute)
{
    return dec_operate(context, [&](dec_operation& operation) {
        const std::optional<dec_number> nan = operation.propagate_nans(a, b);
        return nan ? *nan : compute(operation);
    });
}

template <class Compute>
dec_number dec_operate(dec_context& context, const dec_number& a, Compute compute)
{
    return dec_operate(context, a, {}, compute);
}

dec_number dec_integer(std::int64_t integer, std::int64_t exponent = 0);
dec_number dec_infinity(bool negative);
dec_number dec_signed_zero(bool negative, std::int64_t exponent = 0);

// Makes the exponent smaller without changing the value.
void dec_pad_to_exponent(dec_number& number, std::int64_t exponent);

// Takes trailing zeros off a coefficient, until the exponent reaches LIMIT.
void dec_strip_zeros(dec_number& number, std::int64_t limit);

// Whether a number has no fraction, and its value if that has at most 18 digits.
bool dec_is_integer(const dec_number& number);
std::optional<std::int64_t> dec_get_int(const dec_number& number);

// Of numbers that are not NaNs.
std::strong_ordering dec_compare(const dec_number& a, const dec_number& b);
std::strong_ordering dec_compare_magnitudes(const dec_number& a, const dec_number& b);

// Of finite numbers, ready to be rounded to PRECISION digits. An exact zero sum is positive.
dec_number dec_unrounded_sum(dec_number a, dec_number b, std::int64_t precision);
dec_number dec_exact_product(const dec_number& a, const dec_number& b);
dec_number dec_unrounded_quotient(const dec_number& a, const dec_number& b, std::int64_t precision);

// Appends a digit that stands for whatever has been left out.
void dec_append_sticky_digit(dec_number& number);

} // namespace kiv
