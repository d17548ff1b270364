// The conversions by description, against the host's own IEEE arithmetic.

#include "utility/float_format.h"
#include "value/target_float.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

namespace kiv {

namespace {

// Gives a number's stored bits as one integer. The bytes are asked for in little-endian order and
// joined by shifts, so the result does not depend on the host's byte order: 1.0 as a single is
// stored 00 00 80 3f and comes back as 0x3f800000.
template <typename Word>
Word stored_as(const floatformat& little_endian, double number)
{
    std::array<byte, sizeof(Word)> image;
    floatformat_from_doublest(little_endian, number, image);
    Word word = 0;
    // Each byte is widened to Word before it is shifted, because the last byte of a double moves
    // up by 56 bits, further than an int can take.
    for (std::size_t i = 0; i < image.size(); ++i)
        word |= Word{image[i]} << 8 * i;
    return word;
}

// The ends of the ranges, and numbers on, beside and halfway between the floats of every magnitude.
std::vector<double> samples()
{
    // In single, 1e39 overflows to infinity and 1e-40 is denormal. 0x1p-150 is half the smallest
    // float and ties to zero, while 0x1.1p-150 rounds up to 0x1p-149. 0x1.fffffffp-127 rounds up
    // to the smallest normal float. 0x1.ffffffp127 lies halfway past the largest float and goes to
    // infinity; 0x1.fffffefp127 stays just below that and gives the largest float.
    std::vector<double> numbers{0.0,
                                -0.0,
                                0.1,
                                1e39,
                                -1e39,
                                1e-40,
                                0x1p-150,
                                0x1.1p-150,
                                5e-324,
                                0x1.fffffffp-127,
                                0x1.ffffffp127,
                                0x1.fffffefp127,
                                INFINITY};
    // The seed is fixed, so a failing number turns up again on the next run.
    std::mt19937_64 random(1);
    while (numbers.size() < 20000) {
        float single = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        // The sum is made in double, which holds the midpoint of two neighbouring floats exactly;
        // in float it would already be rounded.
        double halfway = (double{single} + std::nextafterf(single, 0)) / 2;
        // The midpoint tests the tie to even, and the double next to it, one step nearer zero,
        // must round to the smaller float. NaNs are dropped here because not_numbers() supplies
        // them.
        for (double number : {double{single}, halfway, std::nextafter(halfway, 0), std::bit_cast<double>(random())})
            if (!std::isnan(number))
                numbers.push_back(number);
    }
    return numbers;
}

// NaNs of both signs, quiet and signalling, with payloads at either end of the fraction and at random.
std::vector<double> not_numbers()
{
    // 0x7ff0000000000001 has only its lowest payload bit, which a single cannot hold;
    // 0xfff4000000000000 is signalling, with its payload at the top.
    std::vector<std::uint64_t> patterns{0x7ff8000000000000, 0xfff8000000000000, 0x7ff0000000000001,
                                        0x7ff8000000000001, 0xfff4000000000000, 0x7fffffffffffffff};
    std::mt19937_64 random(2);
    // Setting all eleven exponent bits makes a NaN of a random word with any fraction bit set, and
    // leaves the sign and the quiet bit to chance.
    while (patterns.size() < 2000)
        patterns.push_back(random() | 0x7ff0000000000000 | (random() & 1));
    std::vector<double> numbers;
    for (std::uint64_t pattern : patterns)
        numbers.push_back(std::bit_cast<double>(pattern));
    return numbers;
}

// The top fraction bit of a double, bit 51. Its counterpart in a single is bit 22, 0x00400000.
constexpr std::uint64_t quiet_bit = 0x0008000000000000;

} // namespace

TEST(target_float, stores_as_the_host_rounds)
{
    for (double number : samples()) {
        // Bits are compared rather than numbers, since -0.0 == 0.0 would hide a lost sign.
        ASSERT_EQ(stored_as<std::uint32_t>(floatformat_ieee_single_little, number),
                  std::bit_cast<std::uint32_t>(static_cast<float>(number)))
            << std::hexfloat << number;
        ASSERT_EQ(stored_as<std::uint64_t>(floatformat_ieee_double_little, number),
                  std::bit_cast<std::uint64_t>(number))
            << std::hexfloat << number;
    }
}

// Each of these formats has room for the 53 significant bits of a double, so the way there and
// back must not round at all.
TEST(target_float, wide_formats_keep_every_double)
{
    for (const floatformat* format : {&floatformat_ieee_double_big, &floatformat_i387_ext, &floatformat_ibm_long_double,
                                      &floatformat_arm_ext_littlebyte_bigword}) {
        for (double number : samples()) {
            std::array<byte, 16> image;
            floatformat_from_doublest(*format, number, image);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(floatformat_to_doublest(*format, image)),
                      std::bit_cast<std::uint64_t>(number))
                << format->name << ' ' << std::hexfloat << number;
        }
    }
}

// A NaN is stored quiet, with its sign and the leading bits of its payload, as the host's processor narrows one;
// wider formats give it back whole, and reading a single widens it as the host does.
TEST(target_float, keeps_the_sign_and_payload_of_a_nan)
{
    for (double number : not_numbers()) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(number);
        // The cast may already quiet the NaN; the OR makes the expected value quiet either way.
        // 0xfff4000000000000 becomes 0xffe00000, and 0x7ff0000000000001, whose payload is cut off,
        // becomes 0x7fc00000 instead of an infinity.
        ASSERT_EQ(stored_as<std::uint32_t>(floatformat_ieee_single_little, number),
                  std::bit_cast<std::uint32_t>(static_cast<float>(number)) | 0x00400000)
            << std::hex << bits;
        ASSERT_EQ(stored_as<std::uint64_t>(floatformat_ieee_double_little, number), bits | quiet_bit)
            << std::hex << bits;
        for (const floatformat* format : {&floatformat_ieee_double_big, &floatformat_i387_ext,
                                          &floatformat_ibm_long_double, &floatformat_arm_ext_littlebyte_bigword}) {
            std::array<byte, 16> image;
            floatformat_from_doublest(*format, number, image);
            ASSERT_EQ(floatformat_classify(*format, image), float_nan) << format->name << ' ' << std::hex << bits;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(floatformat_to_doublest(*format, image)), bits | quiet_bit)
                << format->name << ' ' << std::hex << bits;
        }
        // The upper half of a double NaN is a single NaN too: the eleven exponent bits cover the
        // single's eight and its top three fraction bits. 0x7ff00000 widens to 0x7ffe000000000000.
        const float single = std::bit_cast<float>(static_cast<std::uint32_t>(bits >> 32));
        std::array<byte, 4> image;
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = std::bit_cast<std::uint32_t>(single) >> 8 * i;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(floatformat_to_doublest(floatformat_ieee_single_little, image)),
                  std::bit_cast<std::uint64_t>(static_cast<double>(single)) | quiet_bit)
            << std::hex << bits;
    }
}

TEST(target_float, negation_reverses_only_the_sign)
{
    struct negation {
        const floatformat* format;
        std::vector<byte> image, negated;
    };
    // The first case is a signalling NaN, which must stay signalling. The last is a pair of
    // doubles, 1 and 2^-53, whose sum is the value: both signs must turn, or the result would be
    // -1 + 2^-53.
    const negation cases[] = {
        {&floatformat_ieee_double_big, {0x7f, 0xf0, 0, 0, 0, 0, 0, 1}, {0xff, 0xf0, 0, 0, 0, 0, 0, 1}},
        {&floatformat_ieee_double_little, {0, 0, 0, 0, 0, 0, 0xf8, 0xff}, {0, 0, 0, 0, 0, 0, 0xf8, 0x7f}},
        {&floatformat_ieee_single_big, {0x3f, 0x80, 0, 0}, {0xbf, 0x80, 0, 0}},
        {&floatformat_i387_ext, {1, 0, 0, 0, 0, 0, 0, 0xc0, 0xff, 0x7f}, {1, 0, 0, 0, 0, 0, 0, 0xc0, 0xff, 0xff}},
        {&floatformat_ibm_long_double,
         {0x3f, 0xf0, 0, 0, 0, 0, 0, 0, 0x3c, 0xa0, 0, 0, 0, 0, 0, 0},
         {0xbf, 0xf0, 0, 0, 0, 0, 0, 0, 0xbc, 0xa0, 0, 0, 0, 0, 0, 0}},
    };
    for (const negation& each : cases) {
        // The negation works in place, so it gets a copy and the case keeps its original.
        std::vector<byte> image = each.image;
        floatformat_negate(*each.format, image);
        EXPECT_EQ(image, each.negated) << each.format->name;
    }
}

TEST(target_float, not_a_number)
{
    EXPECT_EQ(stored_as<std::uint32_t>(floatformat_ieee_single_little, -NAN), 0xffc00000u);
    const byte quiet[8] = {0xff, 0xf8};
    EXPECT_EQ(floatformat_classify(floatformat_ieee_double_big, quiet), float_nan);
    EXPECT_TRUE(floatformat_is_negative(floatformat_ieee_double_big, quiet));
    // The mantissa is the 52-bit fraction in thirteen hex digits, with the quiet bit as the
    // leading 8.
    EXPECT_EQ(floatformat_mantissa(floatformat_ieee_double_big, quiet), "8000000000000");
}

} // namespace kiv
