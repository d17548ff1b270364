// Integers as the formats store them: fixed widths in both orders, fields of whole bytes, LEB128 numbers.
#include "ruk/fixture.h"

#include "ruk/byte_access.h"
#include "ruk/report.h"

#include <array>

namespace kiv {
namespace {

using byte_access = ruk_test;

constexpr std::array<byte, 8> sample = {0xff, 0xfe, 0x80, 0x01, 0x7f, 0x00, 0x12, 0x34};

TEST_F(byte_access, each_width_reads_in_its_order_and_sign)
{
    const byte* at = sample.data();
    EXPECT_EQ(ruk_get_big_endian_16(at), 0xfffeu);
    EXPECT_EQ(ruk_get_little_endian_16(at), 0xfeffu);
    EXPECT_EQ(ruk_get_signed_big_endian_16(at), -2);
    EXPECT_EQ(ruk_get_signed_little_endian_16(at + 2), 0x0180);
    EXPECT_EQ(ruk_get_signed_little_endian_16(at + 1), static_cast<int16_t>(0x80fe));
    EXPECT_EQ(ruk_get_big_endian_32(at), 0xfffe8001u);
    EXPECT_EQ(ruk_get_little_endian_32(at), 0x0180feffu);
    EXPECT_EQ(ruk_get_signed_big_endian_32(at), -0x17fff);
    EXPECT_EQ(ruk_get_signed_little_endian_32(at + 4), 0x3412007f);
    EXPECT_EQ(ruk_get_big_endian_64(at), 0xfffe80017f001234u);
    EXPECT_EQ(ruk_get_little_endian_64(at), 0x3412007f0180feffu);
    EXPECT_EQ(ruk_get_signed_big_endian_64(at), static_cast<int64_t>(0xfffe80017f001234u));
    EXPECT_LT(ruk_get_signed_big_endian_64(at), 0);
    EXPECT_GT(ruk_get_signed_little_endian_64(at), 0);
}

// What a put stores, the get of the same order reads back, and the other order reads reversed.
TEST_F(byte_access, the_accessors_of_an_order_agree_with_each_other)
{
    const struct {
        byte_order order;
        byte_order other;
    } cases[] = {{byte_order::big, byte_order::little}, {byte_order::little, byte_order::big}};
    for (const auto& each : cases) {
        const ruk_byte_accessors& own = ruk_byte_accessors_for(each.order);
        const ruk_byte_accessors& other = ruk_byte_accessors_for(each.other);
        std::array<byte, 8> buffer{};
        own.put_64(0x0102030405060708u, buffer.data());
        EXPECT_EQ(buffer[0], each.order == byte_order::big ? 1 : 8);
        EXPECT_EQ(own.get_64(buffer.data()), 0x0102030405060708u);
        EXPECT_EQ(other.get_64(buffer.data()), 0x0807060504030201u);
        own.put_32(0x80000001u, buffer.data());
        EXPECT_EQ(own.get_signed_32(buffer.data()), INT32_MIN + 1);
        EXPECT_EQ(other.get_32(buffer.data()), 0x01000080u);
        own.put_16(0x8002, buffer.data());
        EXPECT_EQ(own.get_signed_16(buffer.data()), -0x7ffe);
        EXPECT_EQ(other.get_16(buffer.data()), 0x0280u);
        own.put_64(0xfffffffffffffffeu, buffer.data());
        EXPECT_EQ(own.get_signed_64(buffer.data()), -2);
    }
    EXPECT_EQ(ruk_byte_accessors_for(byte_order::unknown).get_32, ruk_get_big_endian_32);
    EXPECT_EQ(ruk_byte_accessors_for(ruk_binary_vector.data_order()).put_16, ruk_put_big_endian_16);
    EXPECT_EQ(ruk_byte_accessors_for(ruk_elf32_powerpcle_vector.data_order()).get_signed_64,
              ruk_get_signed_little_endian_64);
}

TEST_F(byte_access, fields_of_whole_bytes)
{
    const struct {
        uint64_t value;
        unsigned bits;
        bool big_endian;
        std::string stored;
    } cases[] = {
        {0x11223344, 24, true, "223344"},
        {0x11223344, 24, false, "443322"},
        {0xab, 8, true, "ab"},
        {0x0102030405060708, 64, false, "0807060504030201"},
        {0x99, 0, true, ""},
    };
    for (const auto& each : cases) {
        std::array<byte, 9> buffer{};
        buffer.fill(0xee);
        ruk_put_bits(each.value, buffer.data(), each.bits, each.big_endian);
        EXPECT_EQ(hex(std::span<const byte>(buffer).first(each.bits / 8)), each.stored) << each.bits;
        EXPECT_EQ(buffer[each.bits / 8], 0xee) << "nothing past the field";
        const uint64_t mask = each.bits == 64 ? ~uint64_t{0} : (uint64_t{1} << each.bits) - 1;
        EXPECT_EQ(ruk_get_bits(buffer.data(), each.bits, each.big_endian), each.value & mask) << each.bits;
    }
    std::array<byte, 8> buffer{};
    EXPECT_EXIT(
        {
            ruk_set_error_handler(ruk_default_error_handler);
            ruk_put_bits(1, buffer.data(), 12, true);
        },
        testing::ExitedWithCode(1), "internal error, aborting at ruk/byte_access line [0-9]+ in ruk_put_bits");
    EXPECT_EXIT(
        {
            ruk_set_error_handler(ruk_default_error_handler);
            ruk_get_bits(buffer.data(), 7, false);
        },
        testing::ExitedWithCode(1), "in ruk_get_bits");
}

TEST_F(byte_access, leb128_numbers)
{
    const struct {
        std::vector<byte> bytes;
        uint32_t unsigned_value;
        int32_t signed_value;
        unsigned length;
    } cases[] = {
        {{0xe5, 0x8e, 0x26}, 624485, 624485, 3},
        {{0x7f}, 127, -1, 1},
        {{0x80, 0x7f}, 0x3f80, -128, 2},
        {{0x02, 0x99}, 2, 2, 1},
        // Five groups reach bit 35: what lies above bit 31 is dropped, and there is nothing to extend.
        {{0xff, 0xff, 0xff, 0xff, 0x7f}, 0xffffffff, -1, 5},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 0, 0, 6},
        {{0xc0, 0xbb, 0x78}, 0x1e1dc0, -123456, 3},
        // A number cut short by the end of its bytes ends there.
        {{0x81, 0x81}, 0x81, 0x81, 2},
        {{}, 0, 0, 0},
    };
    for (const auto& each : cases) {
        unsigned length = 99;
        EXPECT_EQ(ruk_read_unsigned_leb128(nullptr, each.bytes, &length), each.unsigned_value) << hex(each.bytes);
        EXPECT_EQ(length, each.length) << hex(each.bytes);
        length = 99;
        EXPECT_EQ(ruk_read_signed_leb128(nullptr, each.bytes, &length), each.signed_value) << hex(each.bytes);
        EXPECT_EQ(length, each.length) << hex(each.bytes);
    }
}

} // namespace
} // namespace kiv
