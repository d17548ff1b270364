// The fields of a PowerPC instruction word.
#pragma once

#include <cstdint>

namespace kiv::platform {

struct instruction {
    std::uint32_t word;

    // Bits are numbered as the architecture numbers them: 0 is the most significant.
    constexpr std::uint32_t bits(int first, int last) const
    {
        return word >> (31 - last) & ((2u << (last - first)) - 1);
    }

    constexpr unsigned primary() const { return bits(0, 5); }
    constexpr unsigned extended() const { return bits(21, 30); }
    constexpr unsigned short_extended() const { return bits(26, 30); } // of the forms with four registers

    constexpr unsigned d() const { return bits(6, 10); } // the target, or the source of a store or logical operation
    constexpr unsigned a() const { return bits(11, 15); }
    constexpr unsigned b() const { return bits(16, 20); }
    constexpr unsigned c() const { return bits(21, 25); }
    constexpr unsigned target_field() const { return bits(6, 8); }
    constexpr unsigned source_field() const { return bits(11, 13); }
    constexpr unsigned special_register() const { return b() << 5 | a(); }

    constexpr std::uint32_t unsigned_immediate() const { return word & 0xffff; }
    constexpr std::uint32_t signed_immediate() const
    {
        return static_cast<std::uint32_t>(static_cast<std::int16_t>(word));
    }

    constexpr bool records() const { return word & 1; }
    constexpr bool links() const { return word & 1; }
    constexpr bool absolute() const { return word & 2; }
    constexpr bool detects_overflow() const { return word & 0x400; }
};

// The word that has the four bits of each field set whose bit is set in `fields`.
constexpr std::uint32_t mask_of_fields(unsigned fields)
{
    std::uint32_t mask = 0;
    for (int i = 0; i < 8; ++i)
        if (fields >> i & 1)
            mask |= 0xfu << 4 * i;
    return mask;
}

// Fields of the condition register and of the fpscr are numbered from the left.
constexpr std::uint32_t field_of(std::uint32_t word, unsigned field)
{
    return word >> (28 - 4 * field) & 0xf;
}

constexpr std::uint32_t with_field(std::uint32_t word, unsigned field, std::uint32_t bits)
{
    const unsigned shift = 28 - 4 * field;
    return (word & ~(0xfu << shift)) | bits << shift;
}

// The outcome of a comparison, as a field.
enum comparison : std::uint32_t { is_less = 8, is_greater = 4, is_equal = 2, is_unordered = 1 };

} // namespace kiv::platform
