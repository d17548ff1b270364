// Integers as the formats store them.
#include "ruk/byte_access.h"

#include "ruk/report.h"

namespace kiv {

// Reads and writes integers of fixed width in either byte order, and decodes LEB128 numbers. The
// accessors of fixed width are thin wrappers that fix the width and order of the general load and
// store functions. They are gathered into one table for each order, so that a caller can pick the
// order once with ruk_byte_accessors_for. Fields whose width is known only at run time go through
// ruk_put_bits and ruk_get_bits instead. The accessors take a bare address, so the caller must
// make sure that enough bytes lie behind it.
uint64_t ruk_get_big_endian_64(const byte* address)
{
    return load_u64(address, byte_order::big);
}

uint64_t ruk_get_little_endian_64(const byte* address)
{
    return load_u64(address, byte_order::little);
}

// The cast keeps the bits and reads them as two's complement, so eight bytes of ff give -1.
int64_t ruk_get_signed_big_endian_64(const byte* address)
{
    return static_cast<int64_t>(ruk_get_big_endian_64(address));
}

int64_t ruk_get_signed_little_endian_64(const byte* address)
{
    return static_cast<int64_t>(ruk_get_little_endian_64(address));
}

void ruk_put_big_endian_64(uint64_t value, byte* address)
{
    store_unsigned(address, 8, byte_order::big, value);
}

void ruk_put_little_endian_64(uint64_t value, byte* address)
{
    store_unsigned(address, 8, byte_order::little, value);
}

uint32_t ruk_get_big_endian_32(const byte* address)
{
    return load_u32(address, byte_order::big);
}

uint32_t ruk_get_little_endian_32(const byte* address)
{
    return load_u32(address, byte_order::little);
}

int32_t ruk_get_signed_big_endian_32(const byte* address)
{
    return static_cast<int32_t>(ruk_get_big_endian_32(address));
}

int32_t ruk_get_signed_little_endian_32(const byte* address)
{
    return static_cast<int32_t>(ruk_get_little_endian_32(address));
}

void ruk_put_big_endian_32(uint32_t value, byte* address)
{
    store_u32(address, byte_order::big, value);
}

void ruk_put_little_endian_32(uint32_t value, byte* address)
{
    store_u32(address, byte_order::little, value);
}

uint16_t ruk_get_big_endian_16(const byte* address)
{
    return load_u16(address, byte_order::big);
}

uint16_t ruk_get_little_endian_16(const byte* address)
{
    return load_u16(address, byte_order::little);
}

// The value is narrowed to 16 bits before it widens again in the caller, which carries the sign
// along: the bytes ff fe give -2, not 65534.
int16_t ruk_get_signed_big_endian_16(const byte* address)
{
    return static_cast<int16_t>(ruk_get_big_endian_16(address));
}

int16_t ruk_get_signed_little_endian_16(const byte* address)
{
    return static_cast<int16_t>(ruk_get_little_endian_16(address));
}

void ruk_put_big_endian_16(uint16_t value, byte* address)
{
    store_u16(address, byte_order::big, value);
}

void ruk_put_little_endian_16(uint16_t value, byte* address)
{
    store_u16(address, byte_order::little, value);
}

namespace {

// There is no signed put, as a negative number converted to the unsigned type of the same width
// already has the right bytes.
constexpr ruk_byte_accessors big_endian_accessors = {
    .get_64 = ruk_get_big_endian_64,
    .get_signed_64 = ruk_get_signed_big_endian_64,
    .put_64 = ruk_put_big_endian_64,
    .get_32 = ruk_get_big_endian_32,
    .get_signed_32 = ruk_get_signed_big_endian_32,
    .put_32 = ruk_put_big_endian_32,
    .get_16 = ruk_get_big_endian_16,
    .get_signed_16 = ruk_get_signed_big_endian_16,
    .put_16 = ruk_put_big_endian_16,
};

constexpr ruk_byte_accessors little_endian_accessors = {
    .get_64 = ruk_get_little_endian_64,
    .get_signed_64 = ruk_get_signed_little_endian_64,
    .put_64 = ruk_put_little_endian_64,
    .get_32 = ruk_get_little_endian_32,
    .get_signed_32 = ruk_get_signed_little_endian_32,
    .put_32 = ruk_put_little_endian_32,
    .get_16 = ruk_get_little_endian_16,
    .get_signed_16 = ruk_get_signed_little_endian_16,
    .put_16 = ruk_put_little_endian_16,
};

// The callers pass widths of their own making, so a bad one is the library's fault.
unsigned field_bytes(unsigned bits, const char* function)
{
    // Whole bytes up to eight are accepted, including odd counts: 24 bits give 3 bytes, while 12
    // or 72 abort. FUNCTION is the caller's name for the report.
    if (bits % 8 != 0 || bits > 64)
        ruk_abort(__FILE__, __LINE__, function);
    return bits / 8;
}

// The raw result that both LEB128 readers share. SHIFT grows by 7 with each byte, even past 32,
// and LAST keeps the final byte because its bit 0x40 holds the sign of a signed number.
struct leb128_groups {
    uint32_t value = 0;
    unsigned shift = 0;
    byte last = 0;
    unsigned length = 0;
};

// Gathers 7 bits from each byte, lowest first, until one has its top bit clear. The bytes e5 8e 26
// give 101 + (14 << 7) + (38 << 14) = 624485 with a length of 3.
leb128_groups read_groups(std::span<const byte> bytes)
{
    leb128_groups read;
    do {
        // Input that ends in the middle of a number ends the loop too, with the bits read so far.
        // Empty input gives 0 with a length of 0.
        if (read.length == bytes.size())
            break;
        read.last = bytes[read.length++];
        // Bits beyond the 32nd are dropped, but the bytes holding them are still consumed, so
        // LENGTH leads to whatever follows the number.
        if (read.shift < 32)
            read.value |= static_cast<uint32_t>(uint64_t{read.last & 0x7fu} << read.shift);
        read.shift += 7;
    } while (read.last & 0x80);
    return read;
}

} // namespace

// Any order other than little gets the big-endian table.
const ruk_byte_accessors& ruk_byte_accessors_for(byte_order order)
{
    return order == byte_order::little ? little_endian_accessors : big_endian_accessors;
}

void ruk_put_bits(uint64_t value, byte* address, unsigned bits, bool big_endian)
{
    store_unsigned(address, field_bytes(bits, __func__), big_endian ? byte_order::big : byte_order::little, value);
}

uint64_t ruk_get_bits(const byte* address, unsigned bits, bool big_endian)
{
    return load_unsigned(address, field_bytes(bits, __func__), big_endian ? byte_order::big : byte_order::little);
}

uint32_t ruk_read_unsigned_leb128(const ruk_file*, std::span<const byte> bytes, unsigned* length)
{
    const leb128_groups read = read_groups(bytes);
    // LENGTH may be null when the caller does not need to know how many bytes were used.
    if (length)
        *length = read.length;
    return read.value;
}

int32_t ruk_read_signed_leb128(const ruk_file*, std::span<const byte> bytes, unsigned* length)
{
    leb128_groups read = read_groups(bytes);
    // Fills the bits above the last group when the number is negative: the single byte 7f gives 7f
    // with a shift of 7, and setting the bits from 7 up makes it -1. After five bytes the shift is
    // 35 and bit 31 has already been read, and shifting a 32-bit value that far would be
    // undefined.
    if (read.shift < 32 && (read.last & 0x40))
        read.value |= ~uint32_t{0} << read.shift;
    if (length)
        *length = read.length;
    return static_cast<int32_t>(read.value);
}

} // namespace kiv
