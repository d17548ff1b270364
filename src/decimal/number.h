// Decimal floating-point numbers of any precision, with the operations of the General Decimal Arithmetic standard.
//
// No operation fails: trouble becomes a condition in the context, and an invalid operation gives a quiet NaN.
#pragma once

#include "decimal/coefficient.h"
#include "decimal/context.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

enum class dec_kind : unsigned char { finite, infinity, quiet_nan, signalling_nan };

// A finite number is coefficient * 10^exponent; zeros keep their sign and exponent. A NaN's coefficient is its
// payload. The exponent is wide so that intermediate results cannot wrap; a finished one fits in 32 bits.
struct dec_number {
    dec_coefficient coefficient;
    std::int64_t exponent = 0;
    bool negative = false;
    dec_kind kind = dec_kind::finite;

    bool is_finite() const { return kind == dec_kind::finite; }
    bool is_infinite() const { return kind == dec_kind::infinity; }
    bool is_nan() const { return kind == dec_kind::quiet_nan || kind == dec_kind::signalling_nan; }
    bool is_zero() const { return is_finite() && coefficient.is_zero(); }
    std::int64_t digits() const { return coefficient.digits(); }
    std::int64_t adjusted_exponent() const { return exponent + digits() - 1; }
};

// Conversions.
dec_number dec_number_zero();
dec_number dec_number_from_int32(std::int32_t integer);
dec_number dec_number_from_uint32(std::uint32_t integer);
// These want an integer with exponent 0 that fits; anything else gives 0 and "Invalid operation".
std::int32_t dec_number_to_int32(const dec_number& a, dec_context& context);
std::uint32_t dec_number_to_uint32(const dec_number& a, dec_context& context);
dec_number dec_number_from_string(std::string_view text, dec_context& context);
std::string dec_number_to_string(const dec_number& a);
std::string dec_number_to_eng_string(const dec_number& a);
// Packed BCD: two digits a byte, the last half-byte being the sign; the number is that integer / 10^scale.
struct dec_packed {
    std::vector<unsigned char> bytes;
    std::int32_t scale;
};
std::optional<dec_packed> dec_number_to_packed_bcd(const dec_number& a, std::size_t length);
std::optional<dec_number> dec_number_from_packed_bcd(std::span<const unsigned char> bytes, std::int32_t scale);

// Arithmetic.
dec_number dec_number_plus(const dec_number& a, dec_context& context); // fits A to the context
dec_number dec_number_minus(const dec_number& a, dec_context& context);
dec_number dec_number_abs(const dec_number& a, dec_context& context);
dec_number dec_number_add(const dec_number& a, const dec_number& b, dec_context& context);
dec_number dec_number_subtract(const dec_number& a, const dec_number& b, dec_context& context);
dec_number dec_number_multiply(const dec_number& a, const dec_number& b, dec_context& context);
dec_number dec_number_fma(const dec_number& a, const dec_number& b, const dec_number& c, dec_context& context);
dec_number dec_number_divide(const dec_number& a, const dec_number& b, dec_context& context);
dec_number dec_number_divide_integer(const dec_number& a, const dec_number& b, dec_context& context);
dec_number dec_number_remainder(const dec_number& a, const dec_number& b, dec_context& context);
dec_number dec_number_remainder_near(const dec_number& a, const dec_number& b, dec_context& context);

// Powers and logarithms.
dec_number dec_number_power(const dec_number& a, const dec_number& b, dec_context& context);
dec_number dec_number_square_root(const dec_number& a, dec_context& context);
dec_number dec_number_exp(const dec_number& a, dec_context& context);
dec_number dec_number_ln(const dec_number& a, dec_context& context);
dec_number dec_number_log10(const dec_number& a, dec_context& context);

// Comparison: -1, 0 or 1 as a number, or a NaN.
dec_number dec_number_compare(const dec_number& a, const dec_number& b, dec_context& context);
dec_number dec_number_compare_signal(const dec_number& a, const dec_number& b, dec_context& context);
dec_number dec_number_compare_total(const dec_number& a, const dec_number& b);
dec_number dec_number_compare_total_magnitude(const dec_number& a, const dec_number& b);
dec_number dec_number_max(const dec_number& a, const dec_number& b, dec_context& context);
dec_number dec_number_min(const dec_number& a, const dec_number& b, dec_context& context);
dec_number dec_number_max_magnitude(const dec_number& a, const dec_number& b, dec_context& context);
dec_number dec_number_min_magnitude(const dec_number& a, const dec_number& b, dec_context& context);
dec_number dec_number_next_plus(const dec_number& a, dec_context& context);
dec_number dec_number_next_minus(const dec_number& a, dec_context& context);
dec_number dec_number_next_toward(const dec_number& a, const dec_number& b, dec_context& context);

// Operations on the exponent.
dec_number dec_number_logb(const dec_number& a, dec_context& context);
dec_number dec_number_scaleb(const dec_number& a, const dec_number& b, dec_context& context);
dec_number dec_number_quantize(const dec_number& a, const dec_number& b, dec_context& context);
dec_number dec_number_rescale(const dec_number& a, const dec_number& b, dec_context& context);
bool dec_number_same_quantum(const dec_number& a, const dec_number& b);
dec_number dec_number_reduce(const dec_number& a, dec_context& context);
dec_number dec_number_trim(const dec_number& a);
dec_number dec_number_to_integral_exact(const dec_number& a, dec_context& context);
dec_number dec_number_to_integral_value(const dec_number& a, dec_context& context);

// Operations on the digits.
dec_number dec_number_and(const dec_number& a, const dec_number& b, dec_context& context);
dec_number dec_number_or(const dec_number& a, const dec_number& b, dec_context& context);
dec_number dec_number_xor(const dec_number& a, const dec_number& b, dec_context& context);
dec_number dec_number_invert(const dec_number& a, dec_context& context);
dec_number dec_number_shift(const dec_number& a, const dec_number& b, dec_context& context);
dec_number dec_number_rotate(const dec_number& a, const dec_number& b, dec_context& context);

// Copies, which never round or signal.
dec_number dec_number_copy(const dec_number& a);
dec_number dec_number_copy_abs(const dec_number& a);
dec_number dec_number_copy_negate(const dec_number& a);
dec_number dec_number_copy_sign(const dec_number& a, const dec_number& b);

enum class dec_class {
    signalling_nan,
    quiet_nan,
    negative_infinity,
    negative_normal,
    negative_subnormal,
    negative_zero,
    positive_zero,
    positive_subnormal,
    positive_normal,
    positive_infinity,
};

dec_class dec_number_class(const dec_number& a, const dec_context& context);
const char* dec_number_class_to_string(dec_class number_class);
bool dec_number_is_normal(const dec_number& a, const dec_context& context);

} // namespace kiv
