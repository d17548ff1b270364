// Eight characters of a name in one word, for tests of names that read a word at a time.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace kiv {

// Words hold eight characters, the first in the lowest byte, whatever the host's order.
inline std::uint64_t load_word(const void* at)
{
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return std::endian::native == std::endian::little ? word : __builtin_bswap64(word);
}

inline void store_word(void* at, std::uint64_t word)
{
    if constexpr (std::endian::native != std::endian::little)
        word = __builtin_bswap64(word);
    std::memcpy(at, &word, sizeof word);
}

constexpr std::uint64_t each_byte(unsigned char c)
{
    return std::uint64_t{0x0101010101010101} * c;
}

// The top bit of each byte of the word that is a blank or below.
constexpr std::uint64_t dropped_bytes(std::uint64_t word)
{
    const std::uint64_t seven_bits = word & each_byte(0x7f);
    return ~((seven_bits + each_byte(0x80 - 0x21)) | word) & each_byte(0x80);
}

struct kept_characters {
    std::uint64_t word; // those of the word that are not dropped, with 0x20 set, moved down to its lowest bytes
    int count;
};

inline kept_characters keep_characters(std::uint64_t word, std::uint64_t dropped)
{
    word |= each_byte(0x20);
    int count = 8;
    // From the highest, so that the places of the lower ones stay.
    for (; dropped; --count) {
        const int shift = (63 - std::countl_zero(dropped)) & ~7;
        const std::uint64_t below = (std::uint64_t{1} << shift) - 1;
        word = (word & below) | ((word >> 8) & ~below);
        dropped &= below;
    }
    return {word, count};
}

} // namespace kiv
