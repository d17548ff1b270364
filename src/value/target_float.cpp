// The target's binary floating-point numbers, converted bit by bit from their descriptions.

#include "value/target_float.h"

#include "arch/kivarch.h"
#include "common/errors.h"
#include "utility/float_format.h"
#include "value/type.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace kiv {

// Decodes and encodes floating-point images by the bit positions that a floatformat gives, with
// double as the host's number. An image is copied into a float_image, which puts its bytes in
// big-endian order, so that sign, exponent and mantissa are read and written without regard to the
// target's byte order. Changes reach the caller's bytes only when the copy is stored. Conversion
// and negation of a format made of two halves work on each half in turn. The functions that take a
// type find its format first and then use those that take a format.
const floatformat_pair ieee_half_formats{&floatformat_ieee_half_big, &floatformat_ieee_half_little};
const floatformat_pair ieee_single_formats{&floatformat_ieee_single_big, &floatformat_ieee_single_little};
const floatformat_pair ieee_double_formats{&floatformat_ieee_double_big, &floatformat_ieee_double_little};
const floatformat_pair arm_ext_formats{&floatformat_arm_ext_big, &floatformat_arm_ext_littlebyte_bigword};
// Both places hold one description, so either byte order yields the same address, which is what
// convert_typed_floating compares.
const floatformat_pair i387_ext_formats{&floatformat_i387_ext, &floatformat_i387_ext};
const floatformat_pair ibm_long_double_formats{&floatformat_ibm_long_double, &floatformat_ibm_long_double};

namespace {

constexpr std::size_t FLOATFORMAT_LARGEST_BYTES = 16;

std::size_t image_length(const floatformat& format)
{
    // Rounds up to whole bytes: 80 bits take 10 bytes, 81 would take 11.
    return (format.totalsize + 7) / 8;
}

// A copy of an image in big-endian order, whatever the format's own.
class float_image {
public:
    explicit float_image(const floatformat& format) : format_(format)
    {
        // The copy has a fixed size, so a longer image must stop here before the loops index past
        // bytes_.
        KIV_ASSERT(image_length(format) <= FLOATFORMAT_LARGEST_BYTES);
    }

    float_image(const floatformat& format, std::span<const byte> image) : float_image(format)
    {
        for (std::size_t i = 0; i < image_length(format); ++i)
            bytes_[i] = image[place_of(i)];
    }

    void store(std::span<byte> image) const
    {
        // Writes image_length bytes and no more; padding that a type has beyond them is the
        // caller's to clear.
        for (std::size_t i = 0; i < image_length(format_); ++i)
            image[place_of(i)] = bytes_[i];
    }

    std::uint32_t get_field(unsigned start, unsigned length) const
    {
        return floatformat_get_field(bytes_, floatformat_big, format_.totalsize, start, length);
    }

    void put_field(unsigned start, unsigned length, std::uint32_t bits)
    {
        floatformat_put_field(bytes_, floatformat_big, format_.totalsize, start, length, bits);
    }

    bool is_negative() const { return get_field(format_.sign_start, 1); }
    unsigned exponent() const { return get_field(format_.exp_start, format_.exp_len); }

    // Visits the mantissa from bit `first` on in pieces of 32 bits, of which only the first can be shorter.
    template <typename Visitor>
    void for_each_chunk(unsigned first, Visitor visit) const
    {
        // The short piece comes first so that the later ones are full words: 52 bits go as 20 and
        // 32, and 64 bits from bit 1 on go as 31 and 32.
        for (unsigned done = first; done < format_.man_len;) {
            unsigned length = (format_.man_len - done - 1) % 32 + 1;
            visit(get_field(format_.man_start + done, length), length);
            done += length;
        }
    }

private:
    // Where the i-th most significant byte lies in memory.
    std::size_t place_of(std::size_t i) const
    {
        switch (format_.byteorder) {
        case floatformat_little: return image_length(format_) - 1 - i;
        // Reverses the bytes within each 4-byte word and keeps the order of the words, so the
        // image length must be a multiple of 4. Byte 0 lies at 3, byte 5 at 6.
        case floatformat_littlebyte_bigword: return i ^ 3;
        case floatformat_vax: return i ^ 1;
        default: return i;
        }
    }

    // Held by reference: the format must outlive the image.
    const floatformat& format_;
    // Starts as zeros, and the encoders rely on it: they set the mantissa's one bits and never
    // clear the others.
    std::array<byte, FLOATFORMAT_LARGEST_BYTES> bytes_{};
};

bool has_hidden_bit(const floatformat& format)
{
    return format.intbit == floatformat_intbit::implicit;
}

// To nearest, ties to even. `bits` has at most 53 bits.
std::uint64_t drop_low_bits(std::uint64_t bits, int count)
{
    // With at most 53 bits, anything shifted this far is below half a unit and rounds to 0.
    // Returning early also avoids a shift by 64 or more, which is undefined.
    if (count > 54)
        return 0;
    // The count must be at least 1. Adding half less one, plus one if the kept part is odd,
    // carries a tie only into an odd number: dropping one bit turns 5 (2.5) into 2 and 7 (3.5)
    // into 4.
    std::uint64_t half = std::uint64_t{1} << (count - 1);
    return (bits + half - 1 + (bits >> count & 1)) >> count;
}

void put_infinity(float_image& image, const floatformat& format)
{
    image.put_field(format.exp_start, format.exp_len, format.exp_nan);
    // A stored integer bit is set for infinity too. The fraction is left as it is, so it must
    // still be zero for the result to be an infinity.
    if (!has_hidden_bit(format))
        image.put_field(format.man_start, 1, 1);
}

// The magnitude must be finite and above zero; the caller deals with sign, zero, infinity and NaN.
void put_magnitude(float_image& image, const floatformat& format, double magnitude)
{
    constexpr int host_precision = std::numeric_limits<double>::digits;
    const int precision = format.man_len + has_hidden_bit(format);

    // The number is significand * 2^scale. The format's last mantissa bit is worth 2^unit, which underflow keeps
    // from falling further.
    int scale;
    // frexp gives a fraction from 0.5 up to 1, so the significand is an exact integer of 53 bits.
    // For 1.0 it is 2^52, and scale goes from 1 to -52.
    auto significand = static_cast<std::uint64_t>(std::ldexp(std::frexp(magnitude, &scale), host_precision));
    scale -= host_precision;
    // With a precision of 24 and a bias of 127, 1.0 gives max(1, -125) - 24 = -23. Then 29 bits
    // are dropped, leaving 2^23 at scale -23.
    int unit = std::max(scale + host_precision, 2 - format.exp_bias) - precision;
    if (unit > scale) {
        significand = drop_low_bits(significand, unit - scale);
        scale = unit;
    }

    // The number's width in units of the last mantissa bit. It falls short of the precision only
    // where underflow held unit up.
    int width = std::bit_width(significand) + scale - unit;
    if (width > precision) // rounded up to the next power of two
        ++unit;
    // A number short of full width is subnormal and takes exponent 0. For 1.0 above, -23 + 24 - 1
    // + 127 gives 127. A subnormal that rounds up to full width gets 1, the smallest normal
    // exponent.
    longest exponent = width < precision ? 0 : unit + precision - 1 + format.exp_bias;
    // Tested after rounding, because rounding up can itself carry a number past the largest finite
    // one.
    if (exponent >= (format.exp_nan ? longest{format.exp_nan} : longest{1} << format.exp_len)) {
        put_infinity(image, format);
        return;
    }
    image.put_field(format.exp_start, format.exp_len, exponent);
    // Positions count from the last mantissa bit. The leading one of a hidden-bit format lands at
    // man_len and is skipped. After a carry the count starts at -1, where the significand, now a
    // power of two, has a zero.
    for (int position = scale - unit; significand != 0; significand >>= 1, ++position)
        if (significand & 1 && position < static_cast<int>(format.man_len))
            image.put_field(format.man_start + format.man_len - 1 - position, 1, 1);
}

// A NaN's fraction is the mantissa without a stored integer bit; its first bit tells a quiet NaN. Between formats
// the fraction is aligned at its most significant end, as the processor's own conversions align it, so a payload
// keeps what of it the narrower format has room for.
struct nan_fraction {
    unsigned start;
    unsigned length;
};

nan_fraction nan_fraction_of(const floatformat& format)
{
    const unsigned stored_bit = !has_hidden_bit(format);
    return {format.man_start + stored_bit, format.man_len - stored_bit};
}

static_assert(std::numeric_limits<double>::is_iec559, "host doubles must be IEEE doubles to carry NaN payloads");
constexpr int host_fraction_bits = std::numeric_limits<double>::digits - 1;
constexpr std::uint64_t host_quiet_bit = std::uint64_t{1} << (host_fraction_bits - 1);

double nan_from_image(const floatformat& format, const float_image& image)
{
    const nan_fraction fraction = nan_fraction_of(format);
    // The quiet bit also keeps the fraction from being zero, which would make an infinity of a NaN
    // whose payload lies wholly in bits that a double lacks.
    std::uint64_t bits = std::bit_cast<std::uint64_t>(std::numeric_limits<double>::infinity()) | host_quiet_bit;
    for (unsigned i = 0; i < fraction.length && i < host_fraction_bits; ++i)
        if (image.get_field(fraction.start + i, 1))
            bits |= host_quiet_bit >> i;
    return std::copysign(std::bit_cast<double>(bits), image.is_negative() ? -1.0 : 1.0);
}

void put_nan(float_image& image, const floatformat& format, double number)
{
    const nan_fraction fraction = nan_fraction_of(format);
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(number) | host_quiet_bit;
    image.put_field(format.sign_start, 1, std::signbit(number));
    // Must come before the payload: it supplies the exponent and any stored integer bit, which the
    // fraction leaves out.
    put_infinity(image, format);
    for (unsigned i = 0; i < fraction.length && i < host_fraction_bits; ++i)
        if (bits & host_quiet_bit >> i)
            image.put_field(fraction.start + i, 1, 1);
}

// Widths are tried from half upwards, so where long double is as wide as double, the double format
// answers.
const floatformat_pair* formats_of_width(kivarch* arch, int bits)
{
    if (bits == kivarch_half_bit(arch))
        return kivarch_half_format(arch);
    if (bits == kivarch_float_bit(arch))
        return kivarch_float_format(arch);
    if (bits == kivarch_double_bit(arch))
        return kivarch_double_format(arch);
    const floatformat_pair* widest = kivarch_long_double_format(arch);
    // The format's own size counts as well, so an 80-bit format kept in 128 bits is also found for
    // a 10-byte type.
    if (bits == kivarch_long_double_bit(arch) || (widest && bits == static_cast<int>(widest->big->totalsize)))
        return widest;
    return nullptr;
}

} // namespace

bool floatformat_is_negative(const floatformat& format, std::span<const byte> image)
{
    return float_image(format, image).is_negative();
}

void floatformat_negate(const floatformat& format, std::span<byte> image)
{
    // The value is the sum of the halves, so both signs must change: -(a + b) is -a + -b.
    if (const floatformat* half = format.split_half) {
        floatformat_negate(*half, image);
        floatformat_negate(*half, image.subspan(image_length(*half)));
        return;
    }
    float_image bits(format, image);
    bits.put_field(format.sign_start, 1, !bits.is_negative());
    bits.store(image);
}

float_kind floatformat_classify(const floatformat& format, std::span<const byte> image)
{
    float_image bits(format, image);
    bool has_fraction = false;
    // Skips a stored integer bit, which is set in infinities as well and would make them look like
    // NaNs.
    bits.for_each_chunk(!has_hidden_bit(format), [&](std::uint32_t chunk, unsigned) { has_fraction |= chunk != 0; });
    if (format.exp_nan && bits.exponent() == format.exp_nan)
        return has_fraction ? float_nan : float_infinite;
    if (bits.exponent() != 0)
        return float_normal;
    if (!has_fraction)
        return float_zero;
    return format.exp_nan ? float_subnormal : float_normal;
}

std::optional<std::string> floatformat_mantissa(const floatformat& format, std::span<const byte> image)
{
    if (!format.exp_nan)
        return std::nullopt;
    std::string digits;
    // The first piece is printed without padding and the later ones with 8 digits, so that their
    // leading zeros count: pieces 8 and 1 give "800000001". A hidden bit is not included.
    float_image(format, image).for_each_chunk(0, [&](std::uint32_t chunk, unsigned) {
        string_appendf(digits, "%0*x", digits.empty() ? 1 : 8, chunk);
    });
    return digits;
}

host_double floatformat_to_doublest(const floatformat& format, std::span<const byte> image)
{
    float_image bits(format, image);
    double sign = bits.is_negative() ? -1 : 1;
    switch (floatformat_classify(format, image)) {
    case float_nan: return nan_from_image(format, bits);
    case float_infinite: return sign * std::numeric_limits<double>::infinity();
    default: break;
    }
    if (const floatformat* half = format.split_half) {
        double first = floatformat_to_doublest(*half, image);
        // Returning a zero first half as it stands keeps a negative zero, which adding a positive
        // zero would turn positive.
        return first == 0 ? first : first + floatformat_to_doublest(*half, image.subspan(image_length(*half)));
    }

    // The mantissa is gathered as an integer and scaled once, so that only the result can underflow.
    double mantissa = has_hidden_bit(format) && bits.exponent() != 0;
    bits.for_each_chunk(0,
                        [&](std::uint32_t chunk, unsigned length) { mantissa = std::ldexp(mantissa, length) + chunk; });
    int fraction_bits = format.man_len - !has_hidden_bit(format);
    // Exponent 0 scales like exponent 1, as subnormals do. For 1.5 with 23 mantissa bits and a
    // bias of 127, the mantissa 12582912 is scaled by 2^(127 - 127 - 23).
    return sign * std::ldexp(mantissa, std::max<int>(bits.exponent(), 1) - format.exp_bias - fraction_bits);
}

void floatformat_from_doublest(const floatformat& format, host_double number, std::span<byte> image)
{
    if (const floatformat* half = format.split_half) {
        // The first half holds all that a host double has.
        floatformat_from_doublest(*half, number, image);
        floatformat_from_doublest(*half, 0, image.subspan(image_length(*half)));
        return;
    }

    float_image bits(format);
    if (std::isnan(number) && format.exp_nan) {
        put_nan(bits, format, number);
    } else if (std::isnan(number)) {
        put_infinity(bits, format);
        bits.put_field(format.man_start + format.man_len - 1, 1, 1);
    } else {
        // Taken from the sign bit, not a comparison, so that negative zero keeps its sign; a zero
        // needs nothing more.
        bits.put_field(format.sign_start, 1, std::signbit(number));
        if (std::isinf(number))
            put_infinity(bits, format);
        else if (number != 0)
            put_magnitude(bits, format, std::fabs(number));
    }
    bits.store(image);
}

const floatformat& floatformat_from_type(const type* float_type)
{
    KIV_ASSERT(float_type->code() == TYPE_CODE_FLT);
    int bits = 8 * float_type->length;
    const floatformat_pair* pair = float_type->float_formats();
    if (!pair)
        pair = formats_of_width(get_type_arch(float_type), bits);
    const floatformat* format = pair ? pair->in_order(type_byte_order(float_type)) : nullptr;
    // An image may be shorter than its type, which then has padding, but a longer one would reach
    // beyond the type's bytes.
    if (!format || image_length(*format) > float_type->length)
        throw_formatted_error("Unrecognized %d-bit floating-point type.", bits);
    return *format;
}

host_double extract_typed_float(std::span<const byte> image, const type* float_type)
{
    return floatformat_to_doublest(floatformat_from_type(float_type), image);
}

void store_typed_float(std::span<byte> image, const type* float_type, host_double number)
{
    // Clears the whole type so that padding has a known content: 6 zero bytes after a 10-byte
    // image in a 16-byte type. This happens before the format lookup, which may throw.
    std::ranges::fill(image.first(float_type->length), 0);
    floatformat_from_doublest(floatformat_from_type(float_type), number, image);
}

void convert_typed_floating(std::span<const byte> from, const type* from_type, std::span<byte> to, const type* to_type)
{
    // One shared description means that the bytes can be copied, which keeps precision beyond a
    // double and signalling NaNs. Different descriptions go through a host double.
    if (&floatformat_from_type(from_type) != &floatformat_from_type(to_type)) {
        store_typed_float(to, to_type, extract_typed_float(from, from_type));
        return;
    }
    // Clearing comes before copying, so the two buffers must not overlap here. Both types hold the
    // full image, so the shorter length cuts off nothing but padding.
    std::ranges::fill(to.first(to_type->length), 0);
    std::ranges::copy(from.first(std::min(from_type->length, to_type->length)), to.begin());
}

} // namespace kiv
