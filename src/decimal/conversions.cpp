// Numbers to and from text, 32-bit integers and packed BCD.
#include "decimal/operation.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace kiv {
namespace {

constexpr std::string_view decimal_digits = "0123456789";
// Capping here also keeps the accumulation in take_finite() within 64 bits, however many digits
// the exponent has.
constexpr std::int64_t exponent_limit = 1'000'000'000'000; // so far out that no coefficient can make up for it
// It is the adjusted exponent that counts: 0.000001 is written plainly, the next power down as
// 1E-7.
constexpr std::int64_t lowest_plain_exponent = -6;         // smaller numbers are written with an exponent
// Only these two signs are written. When reading, 0xd and 0xb mean minus, and the other values
// above 9 mean plus.
constexpr unsigned bcd_plus = 0xc;
constexpr unsigned bcd_minus = 0xd;
constexpr unsigned bcd_other_minus = 0xb;

// Consumes a word in either case.
bool accept(std::string_view& text, std::string_view lower_case_word)
{
    // Only letters are folded, so the word must be given in lower case, while signs and points
    // match exactly.
    const auto same = [](char c, char lower) { return c == lower || (lower >= 'a' && c == lower - 'a' + 'A'); };
    // A text shorter than the word gives a shorter piece, which compares unequal. The text is left
    // as it was on failure, so callers can try one word after another.
    if (!std::ranges::equal(text.substr(0, lower_case_word.size()), lower_case_word, same))
        return false;
    text.remove_prefix(lower_case_word.size());
    return true;
}

// True for a minus.
bool take_sign(std::string_view& text)
{
    // Takes one sign at most: after "+" a "-" stays in the text and makes the parse fail later.
    return !accept(text, "+") && accept(text, "-");
}

std::string_view take_digits(std::string_view& text)
{
    const std::string_view digits = text.substr(0, text.find_first_not_of(decimal_digits));
    text.remove_prefix(digits.size());
    return digits;
}

std::optional<dec_number> take_finite(std::string_view& text)
{
    const std::string whole(take_digits(text));
    const std::string fraction(accept(text, ".") ? take_digits(text) : "");
    // Digits on one side of the point are enough: "1." and ".5" pass, "." does not.
    if (whole.empty() && fraction.empty())
        return std::nullopt;

    std::int64_t exponent = 0;
    if (accept(text, "e")) {
        const bool negative = take_sign(text);
        const std::string_view digits = take_digits(text);
        if (digits.empty())
            return std::nullopt;
        for (const char digit : digits)
            exponent = std::min(exponent * 10 + (digit - '0'), exponent_limit);
        exponent = negative ? -exponent : exponent;
    }
    // Each decimal place lowers the exponent by one: "12.50e3" becomes 1250 with exponent 3 - 2 =
    // 1.
    return dec_number{dec_coefficient::from_digits(whole + fraction), exponent - std::ssize(fraction)};
}

std::optional<dec_number> take_unsigned_number(std::string_view& text, const dec_context& context)
{
    // The longer word must be tried first, or "inf" would match and leave "inity" behind as unread
    // text.
    if (accept(text, "infinity") || accept(text, "inf"))
        return dec_infinity(false);
    const bool signalling = accept(text, "snan");
    if (!signalling && !accept(text, "nan"))
        return take_finite(text);
    dec_number nan{.coefficient = dec_coefficient::from_digits(take_digits(text)),
                   .kind = signalling ? dec_kind::signalling_nan : dec_kind::quiet_nan};
    // The payload may have as many digits as the precision, or one fewer when the context clamps.
    // Leading zeros do not count, and an empty or zero payload always fits.
    const bool fits = nan.coefficient.is_zero() || nan.digits() <= context.digits - context.clamp;
    return fits ? std::optional(nan) : std::nullopt;
}

// The digits with a point after BEFORE_POINT of them, which may lie outside them on either side.
std::string with_point(std::string digits, std::int64_t before_point)
{
    // With digits "5", a place of -2 gives "0.005" and 3 gives "500"; "1250" with 2 gives "12.50".
    if (before_point <= 0)
        return "0." + std::string(static_cast<std::size_t>(-before_point), '0') + digits;
    if (before_point >= std::ssize(digits))
        return digits.append(static_cast<std::size_t>(before_point) - digits.size(), '0');
    return digits.insert(static_cast<std::size_t>(before_point), ".");
}

std::string to_text(const dec_number& a, bool engineering)
{
    const std::string sign = a.negative ? "-" : "";
    const std::string digits = a.coefficient.to_digits();
    if (a.is_infinite())
        return sign + "Infinity";
    // A payload of zero is not shown, so "NaN0" and "NaN" read the same.
    if (a.is_nan())
        return sign + (a.kind == dec_kind::signalling_nan ? "sNaN" : "NaN") + (digits == "0" ? "" : digits);

    std::int64_t shown_exponent = 0;
    if (a.exponent > 0 || a.adjusted_exponent() < lowest_plain_exponent) {
        // Engineering form then moves this to a multiple of three. The excess is made non-negative
        // first: for 1E-7 it is 2, so the exponent becomes -9 and the text 100E-9. The zero 0E-7
        // goes up to -6 instead and gives 0.0E-6.
        shown_exponent = a.adjusted_exponent();
        // A zero cannot be padded on the right, which would not show; it gets decimal places instead.
        if (const std::int64_t excess = (shown_exponent % 3 + 3) % 3; engineering && excess != 0)
            shown_exponent += a.is_zero() ? 3 - excess : -excess;
    }
    // Moving the point makes up for the exponent shown: 1250 with exponent -2 has adjusted
    // exponent 1, so the point follows two digits.
    const std::string mantissa = sign + with_point(digits, a.adjusted_exponent() + 1 - shown_exponent);
    // Engineering form can also end here: 1E+1 is moved to exponent 0 and written as 10.
    if (shown_exponent == 0)
        return mantissa;
    return mantissa + (shown_exponent < 0 ? "E-" : "E+") + std::to_string(std::abs(shown_exponent));
}

template <class Integer>
Integer to_integer(const dec_number& a, dec_context& context)
{
    // The exponent itself must be 0, so 1E+1 is refused although its value is an integer.
    const auto integer = a.exponent == 0 ? dec_get_int(a) : std::nullopt;
    if (integer && *integer >= std::numeric_limits<Integer>::min() && *integer <= std::numeric_limits<Integer>::max())
        return static_cast<Integer>(*integer);
    dec_context_set_status(context, dec_invalid_operation);
    return 0;
}

} // namespace

dec_number dec_number_zero()
{
    return {};
}

dec_number dec_number_from_int32(std::int32_t integer)
{
    return dec_integer(integer);
}

dec_number dec_number_from_uint32(std::uint32_t integer)
{
    return dec_integer(integer);
}

std::int32_t dec_number_to_int32(const dec_number& a, dec_context& context)
{
    return to_integer<std::int32_t>(a, context);
}

std::uint32_t dec_number_to_uint32(const dec_number& a, dec_context& context)
{
    return to_integer<std::uint32_t>(a, context);
}

dec_number dec_number_from_string(std::string_view text, dec_context& context)
{
    return dec_operate(context, [&](dec_operation& operation) {
        const bool negative = take_sign(text);
        std::optional<dec_number> number = take_unsigned_number(text, context);
        // Anything left over, as in "12x", is a syntax error too, since the parsers stop at the
        // first character they cannot use.
        if (!number || !text.empty())
            return operation.invalid(dec_conversion_syntax);
        number->negative = negative;
        return operation.finalize(std::move(*number));
    });
}

std::string dec_number_to_string(const dec_number& a)
{
    return to_text(a, false);
}

std::string dec_number_to_eng_string(const dec_number& a)
{
    return to_text(a, true);
}

// None for a number that is not finite or does not fit.
std::optional<dec_packed> dec_number_to_packed_bcd(const dec_number& a, std::size_t length)
{
    // One half-byte is for the sign, so LENGTH bytes hold 2 * length - 1 digits. A length of 0 is
    // always refused here, before the loop's start is computed.
    if (!a.is_finite() || static_cast<std::size_t>(a.digits()) >= 2 * length)
        return std::nullopt;
    dec_packed packed{.scale = static_cast<std::int32_t>(-a.exponent)};
    // Each byte takes the digit at an even position and the one below it; the last takes digit 0
    // and the sign. In two bytes -123 is 0x12 0x3d, and shorter numbers get leading zeros.
    for (auto position = static_cast<std::int64_t>(2 * length - 2); position >= 0; position -= 2) {
        const unsigned low = position > 0 ? a.coefficient.digit(position - 1) : a.negative ? bcd_minus : bcd_plus;
        packed.bytes.push_back(static_cast<unsigned char>(a.coefficient.digit(position) << 4 | low));
    }
    return packed;
}

// None for a half-byte that is not what its place calls for, or a scale that is out of range.
std::optional<dec_number> dec_number_from_packed_bcd(std::span<const unsigned char> bytes, std::int32_t scale)
{
    std::string digits;
    // Half-bytes above 9 become characters past '9', which the next test finds.
    for (const unsigned char pair : bytes)
        digits += {static_cast<char>('0' + (pair >> 4)), static_cast<char>('0' + (pair & 0xf))};
    // The first non-digit must be the final half-byte. Empty input needs its own test: size() - 1
    // would wrap round to npos, equal to the result of the failed search.
    if (bytes.empty() || digits.find_first_not_of(decimal_digits) != digits.size() - 1)
        return std::nullopt;
    digits.pop_back();
    const unsigned sign = bytes.back() & 0xf;
    const dec_number number{dec_coefficient::from_digits(digits), -std::int64_t{scale},
                            sign == bcd_minus || sign == bcd_other_minus};
    // The scale alone does not decide this; the number of digits also moves the adjusted exponent.
    return std::abs(number.adjusted_exponent()) <= dec_max_digits ? std::optional(number) : std::nullopt;
}

} // namespace kiv
