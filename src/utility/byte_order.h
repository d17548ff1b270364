// Integers as a file or a target stores them, whatever the host's own order is.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiv {

using byte = unsigned char;

enum class byte_order { big, little, unknown };

// The unsigned number in the `size` bytes (at most 8) at `from`.
constexpr std::uint64_t load_unsigned(const byte* from, std::size_t size, byte_order order)
{
    std::uint64_t number = 0;
    for (std::size_t i = 0; i < size; ++i)
        number = number << 8 | from[order == byte_order::little ? size - 1 - i : i];
    return number;
}

// Stores the low `size` bytes of `number`; bytes beyond its eight are zero.
constexpr void store_unsigned(byte* to, std::size_t size, byte_order order, std::uint64_t number)
{
    for (std::size_t i = 0; i < size; ++i, number >>= 8)
        to[order == byte_order::little ? i : size - 1 - i] = static_cast<byte>(number);
}

// The low `bits` bits (1 to 64) of `number`, read as two's complement.
constexpr std::int64_t sign_extend(std::uint64_t number, unsigned bits)
{
    return static_cast<std::int64_t>(number << (64 - bits)) >> (64 - bits);
}

// The fixed widths are spelled out so that the compiler makes one load or store of each.
constexpr std::uint16_t load_u16(const byte* from, byte_order order)
{
    return static_cast<std::uint16_t>(order == byte_order::little ? from[1] << 8 | from[0] : from[0] << 8 | from[1]);
}

constexpr std::uint32_t load_u32(const byte* from, byte_order order)
{
    const std::uint32_t a = from[0], b = from[1], c = from[2], d = from[3];
    return order == byte_order::little ? d << 24 | c << 16 | b << 8 | a : a << 24 | b << 16 | c << 8 | d;
}

constexpr std::uint64_t load_u64(const byte* from, byte_order order)
{
    const std::uint64_t first = load_u32(from, order), second = load_u32(from + 4, order);
    return order == byte_order::little ? second << 32 | first : first << 32 | second;
}

constexpr void store_u16(byte* to, byte_order order, std::uint16_t number)
{
    store_unsigned(to, 2, order, number);
}

constexpr void store_u32(byte* to, byte_order order, std::uint32_t number)
{
    if (order == byte_order::little)
        number = __builtin_bswap32(number);
    to[0] = static_cast<byte>(number >> 24);
    to[1] = static_cast<byte>(number >> 16);
    to[2] = static_cast<byte>(number >> 8);
    to[3] = static_cast<byte>(number);
}

} // namespace kiv
