// The table of floating-point formats, and conversions that work from a format's description alone.
#include "utility/float_format.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kiv {
namespace {

// Decodes and encodes floating-point numbers from constant rows giving each format's field
// positions, exponent bias and validity check. Positions count from the most significant bit; the
// field reader and writer turn them into bytes and shifts, so the code above them handles field
// values alone. Reading sums the mantissa into a double under its exponent; writing splits a
// double and stores its fields in a cleared image. Neither conversion runs the validity check, so
// a caller who cares must ask separately. A field travels in a 32-bit integer, hence longer
// mantissas go in chunks of this width, highest first.
constexpr unsigned chunk_bits = 32;

// The index of the byte that holds a bit, the bits being counted from the least significant one.
std::size_t byte_of_bit(floatformat_byteorder order, unsigned total_bits, unsigned bit)
{
    // In a 32-bit big-endian image, bit 31 falls in byte (32 - 31 - 1) / 8 = 0 and bit 0 in byte
    // 3; in a little-endian one they fall in bytes 3 and 0.
    return order == floatformat_little ? bit / 8 : (total_bits - bit - 1) / 8;
}

std::uint32_t get(const floatformat& format, std::span<const byte> image, unsigned start, unsigned length)
{
    return floatformat_get_field(image, format.byteorder, format.totalsize, start, length);
}

void put(const floatformat& format, std::span<byte> image, unsigned start, unsigned length, std::uint32_t value)
{
    floatformat_put_field(image, format.byteorder, format.totalsize, start, length, value);
}

unsigned stored_exponent(const floatformat& format, std::span<const byte> image)
{
    return get(format, image, format.exp_start, format.exp_len);
}

// Index 0 is the mantissa's most significant bit, which is the integer bit itself where the format
// stores one.
bool mantissa_bit(const floatformat& format, std::span<const byte> image, unsigned index)
{
    return get(format, image, format.man_start + index, 1) != 0;
}

bool floatformat_always_valid(const floatformat&, std::span<const byte>)
{
    return true;
}

bool floatformat_i387_ext_is_valid(const floatformat& format, std::span<const byte> image)
{
    // The stored integer bit must agree with the exponent: set for every nonzero exponent, clear
    // for zero. An exponent of 16383 with the bit clear is refused, and so is a zero exponent with
    // it set.
    return (stored_exponent(format, image) != 0) == mantissa_bit(format, image, 0);
}

// The high half must be the sum of the two halves, rounded to the nearest double.
bool floatformat_ibm_long_double_is_valid(const floatformat& format, std::span<const byte> image)
{
    const floatformat& half = *format.split_half;
    const auto high = image.first(half.totalsize / 8);
    const auto low = image.subspan(half.totalsize / 8);
    const unsigned high_exponent = stored_exponent(half, high);
    const unsigned low_exponent = stored_exponent(half, low);

    // Once the high half is a NaN the sum is one too, so the low half may hold anything.
    if (high_exponent == half.exp_nan && floatformat_mantissa_bits_set(half, high))
        return true;
    // A zero low half, of either sign, leaves the high half as the exact sum, even where that is
    // zero, denormal or infinite. Past this point the low mantissa or exponent is nonzero, which
    // the search for a leading bit relies on.
    if (low_exponent == 0 && !floatformat_mantissa_bits_set(half, low))
        return true;
    // NaNs have already returned, so this refuses an infinite, zero or denormal high half that
    // comes with a nonzero low half.
    if (high_exponent == half.exp_nan || high_exponent == 0)
        return false;

    // A denormal's leading bit is in its mantissa, and counts as a negative exponent.
    int low_magnitude = static_cast<int>(low_exponent);
    unsigned after_leading_bit = 0;
    if (low_exponent == 0) {
        // Ends because a zero low half has returned above. With the first set bit at index 2 the
        // magnitude becomes -2 and the count 3, the index of the first bit after it. For a normal
        // low half the count stays 0, since its leading bit is not in the field.
        while (!mantissa_bit(half, low, after_leading_bit++))
            --low_magnitude;
    }
    // Signed arithmetic matters, as a small high exponent makes this negative. For a high half of
    // 1.0 it is 1023 - 52 - 1 = 970, so a low exponent of 969 passes and 971 fails. An infinite or
    // NaN low half, at 2047, exceeds every possible limit and fails.
    const int half_ulp = static_cast<int>(high_exponent) - static_cast<int>(half.man_len) - 1;
    if (low_magnitude != half_ulp)
        return low_magnitude < half_ulp;

    // Exactly half a unit is a tie, which goes to the even neighbour.
    for (unsigned bit = after_leading_bit; bit < half.man_len; ++bit)
        if (mantissa_bit(half, low, bit))
            return false;
    // The last mantissa bit tells even from odd: 1.0 plus 2^-53 passes, while 1 + 2^-52 plus 2^-53
    // fails, because that tie rounds up to the next double.
    return !mantissa_bit(half, high, half.man_len - 1);
}

// Expects a stored exponent that does not mean infinity or NaN. A value beyond the range of double
// comes out as infinity or zero through ldexp.
double finite_magnitude(const floatformat& format, std::span<const byte> image, unsigned stored)
{
    // The weight of the bit just above the mantissa field.
    int exponent = static_cast<int>(stored) - format.exp_bias;
    double result = 0;
    // No implicit one is added here, and the field's top bit weighs one power more. The smallest
    // ieee_single denormal has exponent 1 - 127 = -126, then -149 after its 23 bits, giving
    // 2^-149.
    if (stored == 0 || format.intbit == floatformat_intbit::stored)
        ++exponent;
    else
        result = std::ldexp(1.0, exponent);

    for (unsigned done = 0; done < format.man_len; done += chunk_bits) {
        const unsigned bits = std::min(chunk_bits, format.man_len - done);
        exponent -= static_cast<int>(bits);
        // Each chunk is scaled by the weight of its lowest bit. For 1.5 in ieee_single the
        // implicit bit gives 1, and the field 2^22 scaled by 2^-23 adds 0.5. Mantissas wider than
        // a double's are rounded as the chunks are added.
        result += std::ldexp(get(format, image, format.man_start + done, bits), exponent);
    }
    return result;
}

// Stores the leading bits of a fraction in [0, 1).
void put_mantissa(const floatformat& format, std::span<byte> image, double fraction)
{
    for (unsigned done = 0; done < format.man_len; done += chunk_bits) {
        const unsigned bits = std::min(chunk_bits, format.man_len - done);
        double chunk;
        // Being below 1, the fraction scales to less than 2^bits, so the whole part fits its field
        // and the remainder feeds the next chunk. What remains after the last chunk is dropped,
        // which truncates rather than rounds.
        fraction = std::modf(std::ldexp(fraction, static_cast<int>(bits)), &chunk);
        put(format, image, format.man_start + done, bits, static_cast<std::uint32_t>(chunk));
    }
}

} // namespace

// clang-format off
#define FORMAT(name, order, size, sign, exp_start, exp_len, bias, nan, man_start, man_len, intbit, test, half)         \
    constinit const floatformat floatformat_##name = {floatformat_##order, size, sign, exp_start, exp_len, bias, nan,  \
        man_start, man_len, floatformat_intbit::intbit, "floatformat_" #name, floatformat_##test, half}

FORMAT(ieee_half_big,      big,     16,  0,  1,  5,    15,     31,  6,  10, implicit, always_valid, nullptr);
FORMAT(ieee_half_little,   little,  16,  0,  1,  5,    15,     31,  6,  10, implicit, always_valid, nullptr);
FORMAT(ieee_single_big,    big,     32,  0,  1,  8,   127,    255,  9,  23, implicit, always_valid, nullptr);
FORMAT(ieee_single_little, little,  32,  0,  1,  8,   127,    255,  9,  23, implicit, always_valid, nullptr);
FORMAT(ieee_double_big,    big,     64,  0,  1, 11,  1023,   2047, 12,  52, implicit, always_valid, nullptr);
FORMAT(ieee_double_little, little,  64,  0,  1, 11,  1023,   2047, 12,  52, implicit, always_valid, nullptr);
FORMAT(ieee_double_littlebyte_bigword, littlebyte_bigword,
                                    64,  0,  1, 11,  1023,   2047, 12,  52, implicit, always_valid, nullptr);
FORMAT(vax_f,              vax,     32,  0,  1,  8,   129,      0,  9,  23, implicit, always_valid, nullptr);
FORMAT(vax_d,              vax,     64,  0,  1,  8,   129,      0,  9,  55, implicit, always_valid, nullptr);
FORMAT(vax_g,              vax,     64,  0,  1, 11,  1025,      0, 12,  52, implicit, always_valid, nullptr);
FORMAT(i387_ext,           little,  80,  0,  1, 15, 16383,  32767, 16,  64, stored,   i387_ext_is_valid, nullptr);
FORMAT(m68881_ext,         big,     96,  0,  1, 15, 16383,  32767, 32,  64, stored,   always_valid, nullptr);
FORMAT(i960_ext,           little,  96, 16, 17, 15, 16383,  32767, 32,  64, stored,   always_valid, nullptr);
FORMAT(m88110_ext,         big,     80,  0,  1, 15, 16383,  32767, 16,  64, stored,   always_valid, nullptr);
FORMAT(m88110_ext_harris,  big,    128,  0,  1, 11,  1023,   2047, 12,  52, implicit, always_valid, nullptr);
FORMAT(arm_ext_big,        big,     96,  0, 17, 15, 16383,  32767, 32,  64, stored,   always_valid, nullptr);
FORMAT(arm_ext_littlebyte_bigword, littlebyte_bigword,
                                    96,  0, 17, 15, 16383,  32767, 32,  64, stored,   always_valid, nullptr);
FORMAT(ia64_spill_big,     big,    128,  0,  1, 17, 65535, 131071, 18,  64, stored,   always_valid, nullptr);
FORMAT(ia64_spill_little,  little, 128,  0,  1, 17, 65535, 131071, 18,  64, stored,   always_valid, nullptr);
FORMAT(ia64_quad_big,      big,    128,  0,  1, 15, 16383,  32767, 16, 112, implicit, always_valid, nullptr);
FORMAT(ia64_quad_little,   little, 128,  0,  1, 15, 16383,  32767, 16, 112, implicit, always_valid, nullptr);
FORMAT(ibm_long_double,    big,    128,  0,  1, 11,  1023,   2047, 12,  52, implicit, ibm_long_double_is_valid,
       &floatformat_ieee_double_big);

#undef FORMAT
// clang-format on

std::uint32_t floatformat_get_field(std::span<const byte> image, floatformat_byteorder order, unsigned total_bits,
                                    unsigned start, unsigned length)
{
    // Converts a start counted from the top into the field's lowest bit, counted from the bottom.
    // The length must not exceed 32, the width of the result.
    const unsigned lowest = total_bits - (start + length);
    std::uint32_t result = 0;
    for (unsigned done = 0; done < length;) {
        const unsigned bit = lowest + done;
        // Each step stops at a byte boundary. The ieee_single exponent begins at bit 23, so one
        // bit comes from the first byte and seven from the next: for 3F 80 00 00 in big-endian
        // order, 1 | 0x3F << 1 = 127.
        const unsigned count = std::min(8 - bit % 8, length - done);
        result |= ((image[byte_of_bit(order, total_bits, bit)] >> bit % 8) & ((1u << count) - 1)) << done;
        done += count;
    }
    return result;
}

void floatformat_put_field(std::span<byte> image, floatformat_byteorder order, unsigned total_bits, unsigned start,
                           unsigned length, std::uint32_t value)
{
    const unsigned lowest = total_bits - (start + length);
    for (unsigned done = 0; done < length;) {
        const unsigned bit = lowest + done;
        const unsigned count = std::min(8 - bit % 8, length - done);
        const unsigned mask = ((1u << count) - 1) << bit % 8;
        byte& place = image[byte_of_bit(order, total_bits, bit)];
        // The mask keeps neighbouring fields that share the byte, and drops any bits of the value
        // beyond the field's length.
        place = static_cast<byte>((place & ~mask) | ((value >> done << bit % 8) & mask));
        done += count;
    }
}

bool floatformat_mantissa_bits_set(const floatformat& format, std::span<const byte> image)
{
    for (unsigned done = 0; done < format.man_len; done += chunk_bits)
        if (get(format, image, format.man_start + done, std::min(chunk_bits, format.man_len - done)) != 0)
            return true;
    return false;
}

bool float_format_is_valid(const floatformat& format, std::span<const byte> image)
{
    return format.is_valid(format, image);
}

// Of a double-double only the high half is read: it is the correctly rounded double.
double floatformat_to_double(const floatformat& format, std::span<const byte> image)
{
    const unsigned stored = stored_exponent(format, image);
    double magnitude;
    if (stored != format.exp_nan)
        magnitude = finite_magnitude(format, image, stored);
    else if (floatformat_mantissa_bits_set(format, image))
        magnitude = std::numeric_limits<double>::quiet_NaN();
    else
        magnitude = std::numeric_limits<double>::infinity();
    // Negating last carries the sign to zero and infinity as well.
    return get(format, image, format.sign_start, 1) ? -magnitude : magnitude;
}

void floatformat_from_double(const floatformat& format, double value, std::span<byte> image)
{
    // The image must hold at least this many bytes. Later steps write only the fields they need,
    // so padding and the low half of a double-double stay zero, which the double-double check
    // accepts.
    std::fill_n(image.begin(), format.totalsize / 8, byte{0});
    if (value < 0) {
        put(format, image, format.sign_start, 1, 1);
        value = -value;
    }
    if (value == 0)
        return;

    int exponent = 0;
    double fraction = std::frexp(value, &exponent);
    // frexp gives a fraction in [0.5, 1), one power below the 1.x form, hence the - 1. For 1.0 it
    // returns 0.5 and 1, so ieee_single stores 1 + 127 - 1 = 127.
    const int biased = exponent + format.exp_bias - 1;
    if (!std::isfinite(value) || (format.exp_nan != 0 && biased >= static_cast<int>(format.exp_nan))) {
        put(format, image, format.exp_start, format.exp_len, format.exp_nan);
        // A nonzero mantissa is what sets a NaN apart from an infinity when the image is read
        // back.
        if (std::isnan(value))
            put(format, image, format.man_start, std::min(chunk_bits, format.man_len), 1);
        return;
    }

    if (biased <= 0) {
        // Too small for a normal exponent: the exponent field stays zero and the fraction moves
        // down instead. For 2^-149 in ieee_single, 0.5 with biased -22 becomes 2^-23, the last of
        // the 23 mantissa bits.
        fraction = std::ldexp(fraction, biased);
    } else {
        put(format, image, format.exp_start, format.exp_len, static_cast<std::uint32_t>(biased));
        // Removes the leading one that the format leaves out: 1.5 arrives as 0.75 and leaves as
        // 0.5. With a stored integer bit the fraction stays as it is, and its leading one becomes
        // that bit.
        if (format.intbit == floatformat_intbit::implicit)
            fraction = 2 * fraction - 1;
    }
    put_mantissa(format, image, fraction);
}

} // namespace kiv
