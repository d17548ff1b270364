// Copying a run of bits between buffers.
#pragma once

#include "utility/byte_order.h"

#include <span>

namespace kiv {

// Bit 0 of a byte is its most significant with `bits_big_endian`, else its least. The other bits of `to` are kept.
inline void copy_bitwise(std::span<byte> to, std::uint64_t to_bit, std::span<const byte> from, std::uint64_t from_bit,
                         std::uint64_t count, bool bits_big_endian)
{
    const auto mask_of = [&](std::uint64_t bit) { return bits_big_endian ? 0x80 >> bit % 8 : 1 << bit % 8; };
    while (count > 0) {
        const bool whole_byte = count >= 8 && to_bit % 8 == 0 && from_bit % 8 == 0;
        if (whole_byte)
            to[to_bit / 8] = from[from_bit / 8];
        else if (from[from_bit / 8] & mask_of(from_bit))
            to[to_bit / 8] |= mask_of(to_bit);
        else
            to[to_bit / 8] &= ~mask_of(to_bit);

        const unsigned step = whole_byte ? 8 : 1;
        to_bit += step;
        from_bit += step;
        count -= step;
    }
}

} // namespace kiv
