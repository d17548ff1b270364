// Conversions by description, against images that are known from the formats' standards.
#include "utility/float_format.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kiv {
namespace {

std::vector<byte> image_of(const std::string& hex)
{
    std::vector<byte> image;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        image.push_back(static_cast<byte>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return image;
}

std::vector<byte> converted(const floatformat& format, double number)
{
    std::vector<byte> image(format.totalsize / 8, 0xaa);
    floatformat_from_double(format, number, image);
    return image;
}

TEST(float_format, exact_values_convert_both_ways)
{
    const struct {
        const floatformat& format;
        double number;
        const char* image;
    } cases[] = {
        {floatformat_ieee_single_big, 1.5, "3fc00000"},
        {floatformat_ieee_single_little, -1.0, "000080bf"},
        {floatformat_ieee_single_big, 0x1p-149, "00000001"},
        {floatformat_ieee_single_big, INFINITY, "7f800000"},
        {floatformat_ieee_half_big, 65504, "7bff"},
        {floatformat_ieee_double_big, 1 + 0x1p-52, "3ff0000000000001"},
        {floatformat_i387_ext, 1.0, "0000000000000080ff3f"},
        {floatformat_ia64_quad_big, 3.0, "40008000000000000000000000000000"},
        {floatformat_ibm_long_double, 2.0, "40000000000000000000000000000000"},
    };
    for (const auto& [format, number, image] : cases) {
        EXPECT_EQ(floatformat_to_double(format, image_of(image)), number) << image;
        EXPECT_EQ(converted(format, number), image_of(image)) << image;
    }
}

TEST(float_format, what_does_not_fit)
{
    EXPECT_EQ(converted(floatformat_ieee_single_big, -1e300), image_of("ff800000"));
    EXPECT_EQ(converted(floatformat_ieee_single_big, 0.1), image_of("3dcccccc"));
    EXPECT_TRUE(
        std::isnan(floatformat_to_double(floatformat_ieee_half_big, converted(floatformat_ieee_half_big, NAN))));
}

TEST(float_format, validity)
{
    const auto is_valid_pair = [](const std::string& hex) {
        return float_format_is_valid(floatformat_ibm_long_double, image_of(hex));
    };
    EXPECT_TRUE(is_valid_pair("3ff00000000000003ca0000000000000"));  // half a unit of an even number
    EXPECT_FALSE(is_valid_pair("3ff00000000000013ca0000000000000")); // of an odd one
    EXPECT_FALSE(is_valid_pair("3ff00000000000003cb0000000000000"));
    EXPECT_FALSE(is_valid_pair("00000000000000000000000000000001"));
    EXPECT_FALSE(float_format_is_valid(floatformat_i387_ext, image_of("0000000000000040ff3f")));
}

} // namespace
} // namespace kiv
