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

template <typename Word>
Word stored_as(const floatformat& little_endian, double number)
{
    std::array<byte, sizeof(Word)> image;
    floatformat_from_doublest(little_endian, number, image);
    Word word = 0;
    for (std::size_t i = 0; i < image.size(); ++i)
        word |= Word{image[i]} << 8 * i;
    return word;
}

// The ends of the ranges, and numbers on, beside and halfway between the floats of every magnitude.
std::vector<double> samples()
{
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
    std::mt19937_64 random(1);
    while (numbers.size() < 20000) {
        float single = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        double halfway = (double{single} + std::nextafterf(single, 0)) / 2;
        for (double number : {double{single}, halfway, std::nextafter(halfway, 0), std::bit_cast<double>(random())})
            if (!std::isnan(number))
                numbers.push_back(number);
    }
    return numbers;
}

} // namespace

TEST(target_float, stores_as_the_host_rounds)
{
    for (double number : samples()) {
        ASSERT_EQ(stored_as<std::uint32_t>(floatformat_ieee_single_little, number),
                  std::bit_cast<std::uint32_t>(static_cast<float>(number)))
            << std::hexfloat << number;
        ASSERT_EQ(stored_as<std::uint64_t>(floatformat_ieee_double_little, number),
                  std::bit_cast<std::uint64_t>(number))
            << std::hexfloat << number;
    }
}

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

TEST(target_float, not_a_number)
{
    EXPECT_EQ(stored_as<std::uint32_t>(floatformat_ieee_single_little, -NAN), 0x7f800001u);
    const byte quiet[8] = {0xff, 0xf8};
    EXPECT_EQ(floatformat_classify(floatformat_ieee_double_big, quiet), float_nan);
    EXPECT_TRUE(floatformat_is_negative(floatformat_ieee_double_big, quiet));
    EXPECT_EQ(floatformat_mantissa(floatformat_ieee_double_big, quiet), "8000000000000");
}

} // namespace kiv
