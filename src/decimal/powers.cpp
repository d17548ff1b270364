// Square roots, exponentials, logarithms and powers.
//
// The transcendental functions sum a series at a working precision. When the sum is too close to a rounding boundary
// to tell which side the true value is on, they try again with more digits.
#include "decimal/operation.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace kiv {
namespace {

constexpr std::int64_t guard_digits = 12;        // absorb the rounding errors of a series and of what is done with it
constexpr std::int64_t first_extra_digits = 6;   // beyond the precision, in the first attempt
constexpr int most_attempts = 4;                 // an exact result is never far enough from the boundary
constexpr std::int64_t largest_exp_argument = 8; // in digits before the point; e^(10^8) is beyond any allowed range
constexpr std::int64_t highest_integer_power = 999'999'999;
constexpr std::int64_t lowest_integer_power = -1'999'999'997;

const dec_number one{dec_coefficient(1)};

// Arithmetic on finite numbers at a fixed number of digits, without limits on the exponent.
class working_arithmetic {
public:
    explicit working_arithmetic(std::int64_t digits) : digits_(digits) {}

    // Whether any result has been rounded, or was inexact.
    dec_status status() const { return rounding_.status; }

    dec_number rounded(dec_number a)
    {
        if (a.digits() > digits_)
            rounding_.round_to_exponent(a, a.exponent + a.digits() - digits_);
        return a;
    }

    dec_number add(const dec_number& a, const dec_number& b) { return rounded(dec_unrounded_sum(a, b, digits_)); }
    dec_number multiply(const dec_number& a, const dec_number& b) { return rounded(dec_exact_product(a, b)); }
    dec_number divide(const dec_number& a, const dec_number& b)
    {
        return rounded(dec_unrounded_quotient(a, b, digits_));
    }

    dec_number power(const dec_number& base, std::uint64_t exponent)
    {
        dec_number result = one;
        for (int bit = static_cast<int>(std::bit_width(exponent)); bit-- > 0;) {
            result = multiply(result, result);
            if (exponent >> bit & 1)
                result = multiply(result, base);
        }
        return result;
    }

    // e^x = (e^(x / 10^k))^(10^k), with k chosen to make the series short.
    dec_number exp(dec_number x)
    {
        const std::int64_t k = std::max<std::int64_t>(0, x.adjusted_exponent() + 2);
        x.exponent -= k;
        dec_number sum = one;
        dec_number term = x;
        for (std::int64_t n = 2; !is_negligible(term, sum); ++n) {
            sum = add(sum, term);
            term = divide(multiply(term, x), dec_integer(n));
        }
        for (std::int64_t i = 0; i < k; ++i)
            sum = power(sum, 10);
        return sum;
    }

    // x = m * 10^k, with m as near to 1 as it can be.
    dec_number ln(dec_number x)
    {
        const std::int64_t k = x.adjusted_exponent() + (x.coefficient.digit(x.digits() - 1) >= 3);
        x.exponent -= k;
        return k == 0 ? ln_near_one(x) : add(ln_near_one(x), multiply(dec_integer(k), ln_of_ten()));
    }

    // 10 = 2^3 * 1.25.
    dec_number ln_of_ten()
    {
        return add(multiply(dec_integer(3), ln_near_one(dec_integer(2))), ln_near_one(dec_integer(125, -2)));
    }

private:
    bool is_negligible(const dec_number& term, const dec_number& sum) const
    {
        return term.is_zero() || term.adjusted_exponent() < sum.adjusted_exponent() - digits_;
    }

    // ln m = 2 (z + z^3/3 + z^5/5 + ...) with z = (m - 1) / (m + 1), which loses nothing however near to 1 m is.
    dec_number ln_near_one(const dec_number& m)
    {
        const dec_number z = divide(add(m, dec_integer(-1)), add(m, one));
        const dec_number z_squared = multiply(z, z);
        dec_number sum = z;
        dec_number odd_power = multiply(z, z_squared);
        for (std::int64_t n = 3; !is_negligible(odd_power, sum); n += 2) {
            sum = add(sum, divide(odd_power, dec_integer(n)));
            odd_power = multiply(odd_power, z_squared);
        }
        return add(sum, sum);
    }

    std::int64_t digits_;
    dec_operation rounding_{{.round = dec_rounding::half_even}};
};

// Finishes a result that is known to be inexact, whatever its digits suggest.
dec_number finalize_inexact(dec_number approximation, dec_operation& operation)
{
    const std::int64_t missing = std::max<std::int64_t>(0, operation.precision() - approximation.digits());
    dec_pad_to_exponent(approximation, approximation.exponent - missing);
    operation.status |= dec_inexact | dec_rounded;
    return operation.finalize(std::move(approximation));
}

// APPROXIMATE computes the value with the working arithmetic that it is given.
template <class Approximate>
dec_number correctly_rounded(dec_operation& operation, Approximate approximate)
{
    std::int64_t digits = operation.precision() + first_extra_digits;
    for (int attempt = 1;; ++attempt, digits *= 2) {
        working_arithmetic working(digits + guard_digits);
        const dec_number value = working_arithmetic(digits).rounded(approximate(working));
        const auto bound = [&](int side) {
            const dec_number error = dec_integer(side, value.adjusted_exponent() - digits + 1);
            return dec_operation(operation.context).finalize(dec_unrounded_sum(value, error, digits));
        };
        if (attempt == most_attempts || dec_compare(bound(-1), bound(1)) == 0)
            return finalize_inexact(value, operation);
    }
}

// e^x. No series is needed for an x so large that the result is out of range, or so small that it is 1 and a bit.
dec_number dec_exp_core(const dec_number& x, working_arithmetic& working, std::int64_t precision)
{
    if (x.adjusted_exponent() >= largest_exp_argument)
        return dec_integer(2, x.negative ? -dec_max_digits : dec_max_digits);
    if (x.adjusted_exponent() < -precision - 2)
        return dec_unrounded_sum(one, dec_integer(x.negative ? -1 : 1, -precision - 2), precision + 2);
    return working.exp(x);
}

// The result for a context or an operand that is beyond what these functions accept.
std::optional<dec_number> check_math_range(const dec_number& a, dec_operation& operation)
{
    const dec_context& context = operation.context;
    if (context.digits > dec_max_math || context.emax > dec_max_math || context.emin < -dec_max_math)
        return operation.invalid(dec_invalid_context);
    const bool in_range = a.digits() <= dec_max_math && a.adjusted_exponent() <= dec_max_math &&
                          a.adjusted_exponent() >= 1 - 2 * dec_max_math;
    if (!in_range && !a.is_zero())
        return operation.invalid();
    return std::nullopt;
}

// The frame of exp and the logarithms, which always round half to even.
template <class Compute>
dec_number mathematical_function(const dec_number& a, dec_context& context, Compute compute)
{
    return dec_operate(context, a, [&](dec_operation& operation) {
        operation.context.round = dec_rounding::half_even;
        const std::optional<dec_number> refusal = check_math_range(a, operation);
        return refusal ? *refusal : compute(operation);
    });
}

bool is_power_of_ten(const dec_number& a)
{
    return a.coefficient == dec_coefficient::power_of_ten(a.digits() - 1);
}

dec_number logarithm(const dec_number& a, bool base_ten, dec_context& context)
{
    return mathematical_function(a, context, [&](dec_operation& operation) {
        if (a.is_zero())
            return dec_infinity(true);
        if (a.negative)
            return operation.invalid();
        if (a.is_infinite())
            return a;
        if (is_power_of_ten(a) && (base_ten || a.adjusted_exponent() == 0))
            return operation.finalize(dec_integer(a.adjusted_exponent()));
        return correctly_rounded(operation, [&](working_arithmetic& working) {
            return base_ten ? working.divide(working.ln(a), working.ln_of_ten()) : working.ln(a);
        });
    });
}

// The largest integer whose square is at most N, by Newton's method from above.
dec_coefficient integer_square_root(const dec_coefficient& n)
{
    dec_coefficient root = dec_coefficient::power_of_ten((n.digits() + 1) / 2);
    for (;;) {
        dec_coefficient next = n;
        next.divide(root);
        (next += root).divide(dec_coefficient(2));
        if (next >= root)
            return root;
        root = std::move(next);
    }
}

dec_number integer_power(const dec_number& x, std::int64_t n, dec_operation& operation)
{
    const std::int64_t digits = operation.precision() + dec_integer(n).digits() + 2;
    if (digits > dec_max_digits)
        return operation.invalid();
    working_arithmetic working(digits);
    dec_number result = working.power(n < 0 ? working.divide(one, x) : x, static_cast<std::uint64_t>(std::abs(n)));
    if (working.status() & dec_inexact)
        return finalize_inexact(std::move(result), operation);
    operation.status |= working.status();
    return operation.finalize(std::move(result));
}

// |x|^y = e^(y ln |x|), with the sign that the caller has worked out.
dec_number general_power(const dec_number& x, const dec_number& y, bool negative, dec_operation& operation)
{
    for (const dec_number* operand : {&x, &y})
        if (const auto refusal = check_math_range(*operand, operation))
            return *refusal;
    if (dec_compare_magnitudes(x, one) == 0)
        return dec_is_integer(y) ? dec_integer(negative ? -1 : 1) : finalize_inexact(one, operation);
    return correctly_rounded(operation, [&](working_arithmetic& working) {
        const dec_number exponent = working.multiply(y, working.ln(dec_number_copy_abs(x)));
        dec_number result = dec_exp_core(exponent, working, operation.precision());
        result.negative = negative;
        return result;
    });
}

} // namespace

dec_number dec_number_square_root(const dec_number& a, dec_context& context)
{
    return dec_operate(context, a, [&](dec_operation& operation) {
        const std::int64_t ideal_exponent = a.exponent >> 1;
        if (a.is_zero())
            return operation.finalize(dec_signed_zero(a.negative, ideal_exponent));
        if (a.negative)
            return operation.invalid();
        if (a.is_infinite())
            return a;

        // An exact root needs no further digits, whatever the precision.
        operation.context.round = dec_rounding::half_even;
        for (std::int64_t extra = 0;; extra = operation.precision() + 1) {
            dec_number square = a;
            dec_pad_to_exponent(square, 2 * (ideal_exponent - extra));
            dec_number root{integer_square_root(square.coefficient), ideal_exponent - extra};
            const bool exact = root.coefficient * root.coefficient == square.coefficient;
            if (!exact)
                dec_append_sticky_digit(root);
            if (exact || extra > 0)
                return operation.finalize(std::move(root));
        }
    });
}

dec_number dec_number_exp(const dec_number& a, dec_context& context)
{
    return mathematical_function(a, context, [&](dec_operation& operation) {
        if (a.is_infinite())
            return a.negative ? dec_number_zero() : a;
        if (a.is_zero())
            return one;
        return correctly_rounded(operation,
                                 [&](working_arithmetic& working) { return dec_exp_core(a, working, context.digits); });
    });
}

dec_number dec_number_ln(const dec_number& a, dec_context& context)
{
    return logarithm(a, false, context);
}

dec_number dec_number_log10(const dec_number& a, dec_context& context)
{
    return logarithm(a, true, context);
}

dec_number dec_number_power(const dec_number& x, const dec_number& y, dec_context& context)
{
    return dec_operate(context, x, y, [&](dec_operation& operation) {
        if (y.is_zero())
            return x.is_zero() ? operation.invalid() : one;
        const bool is_integer = dec_is_integer(y);
        if (x.negative && !x.is_zero() && !is_integer)
            return operation.invalid();
        const bool negative = x.negative && is_integer && y.exponent <= 0 && y.coefficient.digit(-y.exponent) % 2 != 0;

        if (x.is_zero() || x.is_infinite() || y.is_infinite()) {
            const std::strong_ordering size = dec_compare_magnitudes(x, one);
            if (size == 0)
                return finalize_inexact(one, operation);
            return (size > 0) != y.negative ? dec_infinity(negative) : dec_signed_zero(negative);
        }
        if (const auto n = dec_get_int(y); n && *n >= lowest_integer_power && *n <= highest_integer_power)
            return integer_power(x, *n, operation);
        return general_power(x, y, negative, operation);
    });
}

} // namespace kiv
