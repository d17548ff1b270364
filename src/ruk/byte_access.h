// Integers as the formats store them: the fixed-width readers and writers behind every vector's byte order, fields of
// any whole number of bytes, and LEB128 numbers.
#pragma once

#include "ruk/types.h"
#include "utility/byte_order.h"

#include <cstdint>
#include <span>

namespace kiv {

uint64_t ruk_get_big_endian_64(const byte* address);
uint64_t ruk_get_little_endian_64(const byte* address);
int64_t ruk_get_signed_big_endian_64(const byte* address);
int64_t ruk_get_signed_little_endian_64(const byte* address);
void ruk_put_big_endian_64(uint64_t value, byte* address);
void ruk_put_little_endian_64(uint64_t value, byte* address);

uint32_t ruk_get_big_endian_32(const byte* address);
uint32_t ruk_get_little_endian_32(const byte* address);
int32_t ruk_get_signed_big_endian_32(const byte* address);
int32_t ruk_get_signed_little_endian_32(const byte* address);
void ruk_put_big_endian_32(uint32_t value, byte* address);
void ruk_put_little_endian_32(uint32_t value, byte* address);

uint16_t ruk_get_big_endian_16(const byte* address);
uint16_t ruk_get_little_endian_16(const byte* address);
int16_t ruk_get_signed_big_endian_16(const byte* address);
int16_t ruk_get_signed_little_endian_16(const byte* address);
void ruk_put_big_endian_16(uint16_t value, byte* address);
void ruk_put_little_endian_16(uint16_t value, byte* address);

// The nine accessors of one byte order, in the order in which a vector lists them.
struct ruk_byte_accessors {
    uint64_t (*get_64)(const byte*);
    int64_t (*get_signed_64)(const byte*);
    void (*put_64)(uint64_t, byte*);
    uint32_t (*get_32)(const byte*);
    int32_t (*get_signed_32)(const byte*);
    void (*put_32)(uint32_t, byte*);
    uint16_t (*get_16)(const byte*);
    int16_t (*get_signed_16)(const byte*);
    void (*put_16)(uint16_t, byte*);
};

// An unknown order is read as big-endian.
const ruk_byte_accessors& ruk_byte_accessors_for(byte_order order);

// A field of BITS bits (a multiple of 8, at most 64) in BITS / 8 bytes; anything else stops the library.
void ruk_put_bits(uint64_t value, byte* address, unsigned bits, bool big_endian);
uint64_t ruk_get_bits(const byte* address, unsigned bits, bool big_endian);

// LEB128 numbers of at most 32 bits: higher groups are dropped. The reading stops at the end of BYTES, and LENGTH
// is told how many bytes it took.
uint32_t ruk_read_unsigned_leb128(const ruk_file* file, std::span<const byte> bytes, unsigned* length);
int32_t ruk_read_signed_leb128(const ruk_file* file, std::span<const byte> bytes, unsigned* length);

} // namespace kiv
