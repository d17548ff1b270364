// Sixteen bytes of text compared at once, for the searches that read every byte of many names. A comparison of a
// block gives all ones in each byte where it holds, and nothing elsewhere.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kiv {

using byte_block = unsigned char __attribute__((vector_size(16)));
using byte_block_marks = decltype(byte_block{} == 0);

[[gnu::always_inline]] inline byte_block load_byte_block(const char* at)
{
    byte_block block;
    std::memcpy(&block, at, sizeof block);
    return block;
}

[[gnu::always_inline]] inline bool any_marked(byte_block_marks marks)
{
    std::uint64_t halves[2];
    std::memcpy(halves, &marks, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// Calls `visit` with the place of each marked byte within the block, from the first.
template <class Visit>
[[gnu::always_inline]] inline void for_each_marked_byte(byte_block_marks marks, Visit visit)
{
    std::uint64_t halves[2];
    std::memcpy(halves, &marks, sizeof halves);
    const auto visit_half = [&](std::uint64_t bits, std::size_t first) {
        if constexpr (std::endian::native == std::endian::big)
            bits = __builtin_bswap64(bits); // the first byte low, as the bits are visited from there
        for (bits &= 0x8080808080808080; bits; bits &= bits - 1)
            visit(first + static_cast<std::size_t>(std::countr_zero(bits)) / 8);
    };
    visit_half(halves[0], 0);
    visit_half(halves[1], 8);
}

} // namespace kiv
