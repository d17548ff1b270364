// Moving runs of bits between buffers in either bit order, as assignments into packed components do.
#include "lang/ada/ada_language.h"

#include <gtest/gtest.h>

#include <vector>

namespace kiv {
namespace {

struct bits_case {
    std::vector<byte> target;
    longest target_bit;
    std::vector<byte> source;
    longest source_bit;
    longest count;
    bool big_endian;
    std::vector<byte> expected;
};

TEST(ada_bits, move_bits_keeps_the_bits_around_the_run)
{
    const bits_case cases[] = {
        // Big-endian numbering: bit 0 is the most significant bit of the first byte.
        {{0x00, 0x00}, 4, {0xff}, 0, 8, true, {0x0f, 0xf0}},
        {{0xff, 0xff}, 3, {0x00}, 0, 5, true, {0xe0, 0xff}},
        {{0xaa}, 0, {0x0f}, 4, 4, true, {0xfa}},
        {{0x00, 0x00, 0x00}, 6, {0x12, 0x34}, 4, 12, true, {0x00, 0x8d, 0x00}},
        // Little-endian numbering: bit 0 is the least significant bit of the first byte.
        {{0x00, 0x00}, 4, {0xff}, 0, 8, false, {0xf0, 0x0f}},
        {{0xff}, 1, {0x00}, 0, 3, false, {0xf1}},
        {{0x00, 0x00}, 0, {0x34, 0x12}, 0, 16, false, {0x34, 0x12}},
        // Nothing to move.
        {{0x5a}, 3, {0xff}, 0, 0, true, {0x5a}},
    };
    for (const bits_case& c : cases) {
        std::vector<byte> target = c.target;
        move_bits(target, c.target_bit, c.source, c.source_bit, c.count, c.big_endian);
        EXPECT_EQ(target, c.expected) << "to bit " << c.target_bit << " from bit " << c.source_bit << " count "
                                      << c.count << (c.big_endian ? " big-endian" : " little-endian");
    }
}

TEST(ada_bits, move_bits_reads_only_the_source_bytes_that_hold_moved_bits)
{
    // A source that ends where the run ends: a read past it would be caught by the sanitizers and by the bounds
    // of the span.
    const std::vector<byte> source{0x80};
    std::vector<byte> target{0x00, 0x00};
    move_bits(target, 15, std::span<const byte>(source).subspan(0, 1), 0, 1, true);
    EXPECT_EQ(target, (std::vector<byte>{0x00, 0x01}));
}

} // namespace
} // namespace kiv
