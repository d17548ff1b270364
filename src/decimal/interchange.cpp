// Encoding and decoding the decimal interchange formats.
//
// From the top, an encoding holds the sign; five bits that combine the exponent's top two bits with the first digit,
// or mark an infinity or NaN; the rest of the exponent; and the other digits, three to each declet of ten bits.
#include "decimal/interchange.h"

#include "decimal/operation.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kiv {
namespace {

constexpr int combination_bits = 5;
constexpr int declet_bits = 10;
constexpr unsigned infinity_combination = 0b11110;
constexpr unsigned nan_combination = 0b11111;
constexpr unsigned large_digit_mark = 0b11000; // the first digit is 8 or 9

// A digit below 8 takes three bits and a larger one only its lowest; which are large is told by the room that leaves.
constexpr unsigned encode_declet(unsigned number)
{
    const unsigned hundreds = number / 100;
    const unsigned tens = number / 10 % 10;
    const unsigned units = number % 10;
    const unsigned low_bits = (hundreds & 1) << 7 | (tens & 1) << 4 | (units & 1);
    const auto place = [low_bits](unsigned first, unsigned second, unsigned third) {
        return (first & 6) << 7 | (second & 6) << 4 | third | low_bits;
    };
    switch ((hundreds >= 8) << 2 | (tens >= 8) << 1 | (units >= 8)) {
    case 0b000: return place(hundreds, tens, units & 6);
    case 0b001: return place(hundreds, tens, 0b1000);
    case 0b010: return place(hundreds, units, 0b1010);
    case 0b100: return place(units, tens, 0b1100);
    case 0b110: return place(units, 0, 0b1110);
    case 0b101: return place(tens, 2, 0b1110);
    case 0b011: return place(hundreds, 4, 0b1110);
    default: return place(0, 6, 0b1110);
    }
}

// The 24 declets that encode nothing differ from one that does only in their top two bits.
constexpr auto declet_values = [] {
    std::array<unsigned short, 1 << declet_bits> values{};
    for (unsigned short number = 0; number < 1000; ++number)
        values[encode_declet(number)] = number;
    for (unsigned declet = 1; declet < values.size(); ++declet)
        if (values[declet] == 0)
            values[declet] = values[declet & 0xff];
    return values;
}();

struct interchange_format {
    explicit interchange_format(std::size_t bytes)
    {
        const int bits = static_cast<int>(8 * bytes);
        dec_context_default(context, bits);
        declets = (context.digits - 1) / 3;
        exponent_bits = bits - 1 - combination_bits - declets * declet_bits;
        bias = context.digits - 1 - context.emin;
    }

    dec_context context;
    int declets;
    int exponent_bits; // apart from the two in the combination
    int bias;
};

// Reads or writes fields one after another, from the most significant bit on.
template <class Byte>
class bit_cursor {
public:
    explicit bit_cursor(std::span<Byte> bytes) : bytes_(bytes) {}

    unsigned read(int width)
    {
        unsigned field = 0;
        for (; width > 0; --width, ++position_)
            field = field << 1 | (bytes_[position_ / 8] >> (7 - position_ % 8) & 1);
        return field;
    }

    void write(int width, unsigned field)
    {
        for (; width-- > 0; ++position_)
            bytes_[position_ / 8] = static_cast<Byte>(bytes_[position_ / 8] << 1 | (field >> width & 1));
    }

private:
    std::span<Byte> bytes_;
    std::size_t position_ = 0;
};

// The number fits the format.
void encode(std::span<unsigned char> encoding, const dec_number& number, const interchange_format& format)
{
    unsigned combination = number.is_infinite() ? infinity_combination : nan_combination;
    unsigned exponent = unsigned{number.kind == dec_kind::signalling_nan} << (format.exponent_bits - 1);
    if (number.is_finite()) {
        exponent = static_cast<unsigned>(number.exponent + format.bias);
        const unsigned top = exponent >> format.exponent_bits;
        const unsigned first_digit = number.coefficient.digit(3 * format.declets);
        combination = first_digit < 8 ? top << 3 | first_digit : large_digit_mark | top << 1 | (first_digit & 1);
    }

    bit_cursor out(encoding);
    out.write(1, number.negative);
    out.write(combination_bits, combination);
    out.write(format.exponent_bits, exponent);
    const dec_coefficient& digits = number.coefficient;
    for (int low = 3 * (format.declets - 1); low >= 0; low -= 3)
        out.write(declet_bits,
                  encode_declet(100 * digits.digit(low + 2) + 10 * digits.digit(low + 1) + digits.digit(low)));
}

// Runs COMPUTE in the format's context with the caller's rounding, and encodes the result.
template <class Compute>
void encode_result(std::span<unsigned char> encoding, dec_context& context, Compute compute)
{
    interchange_format format(encoding.size());
    format.context.round = context.round;
    const dec_number number = compute(format.context);
    encode(encoding, number, format);
    dec_context_set_status(context, format.context.status);
}

} // namespace

void decimal_encoding_from_number(std::span<unsigned char> encoding, const dec_number& number, dec_context& context)
{
    encode_result(encoding, context, [&](dec_context& own) {
        if (number.is_nan() && number.digits() >= own.digits)
            return dec_number{.negative = number.negative, .kind = number.kind};
        return dec_operate(own, [&](dec_operation& operation) { return operation.finalize(number); });
    });
}

void decimal_encoding_from_string(std::span<unsigned char> encoding, std::string_view text, dec_context& context)
{
    encode_result(encoding, context, [&](dec_context& own) { return dec_number_from_string(text, own); });
}

dec_number decimal_encoding_to_number(std::span<const unsigned char> encoding)
{
    const interchange_format format(encoding.size());
    bit_cursor in(encoding);
    dec_number number{.negative = in.read(1) != 0};
    const unsigned combination = in.read(combination_bits);
    const unsigned exponent = in.read(format.exponent_bits);
    if (combination == infinity_combination)
        return dec_infinity(number.negative);

    if (combination == nan_combination) {
        number.kind = exponent >> (format.exponent_bits - 1) ? dec_kind::signalling_nan : dec_kind::quiet_nan;
    } else {
        const bool large = combination >= large_digit_mark;
        const unsigned top = large ? combination >> 1 & 3 : combination >> 3;
        number.coefficient = dec_coefficient(large ? 8 + (combination & 1) : combination & 7);
        number.exponent = std::int64_t{top << format.exponent_bits | exponent} - format.bias;
    }
    for (int i = 0; i < format.declets; ++i) {
        number.coefficient.append_zeros(3);
        number.coefficient += dec_coefficient(declet_values[in.read(declet_bits)]);
    }
    return number;
}

std::string decimal_encoding_to_string(std::span<const unsigned char> encoding)
{
    return dec_number_to_string(decimal_encoding_to_number(encoding));
}

void decimal_encoding_make_canonical(std::span<unsigned char> encoding)
{
    encode(encoding, decimal_encoding_to_number(encoding), interchange_format(encoding.size()));
}

bool decimal_encoding_is_canonical(std::span<const unsigned char> encoding)
{
    std::vector<unsigned char> canonical(encoding.begin(), encoding.end());
    decimal_encoding_make_canonical(canonical);
    return std::ranges::equal(encoding, canonical);
}

} // namespace kiv
