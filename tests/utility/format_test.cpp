#include "utility/format.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(format, integers_agree_with_the_c_library)
{
    for (const char* flags : {"", "-", "+", " ", "#", "0", "-0", "+0", "#0"})
        for (const char* size : {"", "1", "8", ".0", ".3", "8.3", "2.12"})
            for (char letter : std::string_view("duoxX"))
                for (int number : {0, 1, -1, 8, 255, INT32_MAX, INT32_MIN}) {
                    const std::string format = string_printf("<%%%s%s%c>", flags, size, letter);
                    std::string expected(40, '\0');
                    expected.resize(std::snprintf(expected.data(), expected.size(), format.c_str(), number));
                    EXPECT_EQ(string_printf(runtime_format{format}, number), expected) << format;
                }
}

TEST(format, the_argument_decides_the_width)
{
    EXPECT_EQ(string_printf("%lx %x %d %u", -1, std::int64_t{-1}, UINT32_MAX, short{-1}),
              "ffffffff ffffffffffffffff -1 4294967295");
    EXPECT_EQ(string_printf("%d", INT64_MIN), "-9223372036854775808");
}

TEST(format, texts_stars_and_floats)
{
    const char* none = nullptr;
    EXPECT_EQ(string_printf("[%5s|%-4s|%.*s|%s|%*c|%%]", "ab", std::string("c"), 2, std::string_view("xyz"), none, -3, 'q'),
              "[   ab|c   |xy||q  |%]");
    EXPECT_EQ(string_printf("%08.2f %.17g", -1.5, 0.1), "-0001.50 0.10000000000000001");
    EXPECT_EQ(string_printf(runtime_format{"%s %d %q %"}, 1), "%s 1 %q %");
}

} // namespace
} // namespace kiv
