#include "utility/hash_table.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace kiv {
namespace {

// The largest prime below each power of two from 2^3 to 2^32, as its distance from that power.
constexpr std::array<std::uint8_t, 30> prime_gaps{1, 3, 1, 3, 1, 5,  3, 3,  9, 3,  1,  3, 19, 15, 1,
                                                  5, 1, 3, 9, 3, 15, 3, 39, 5, 39, 57, 3, 35, 1,  5};

// The three words of the block hash. Each step stirs two of them into the third.
struct block_hash_state {
    std::array<hash_value, 3> words;

    void add(std::span<const byte, 12> block)
    {
        for (std::size_t i = 0; i < words.size(); ++i)
            words[i] += load_u32(&block[i * 4], byte_order::little);
    }

    void mix()
    {
        constexpr std::array<int, 9> shifts{13, 8, 13, 12, 16, 5, 3, 10, 15};
#pragma GCC unroll 9
        for (std::size_t step = 0; step < shifts.size(); ++step) {
            hash_value& word = words[step % 3];
            const hash_value previous = words[(step + 2) % 3];
            word -= words[(step + 1) % 3] + previous;
            word ^= step % 3 == 1 ? previous << shifts[step] : previous >> shifts[step];
        }
    }
};

} // namespace

hash_value hash_string(std::string_view text)
{
    // Bytes count from 0 to 255, whatever the signedness of `char`.
    hash_value hash = 0;
    for (const char c : text)
        hash = hash * 67 + static_cast<unsigned char>(c) - 113;
    return hash;
}

hash_value iterative_hash(std::span<const byte> bytes, hash_value initial)
{
    constexpr hash_value golden_ratio = 0x9e3779b9;
    block_hash_state state{{golden_ratio, golden_ratio, initial}};
    const auto length = static_cast<hash_value>(bytes.size());
    for (; bytes.size() >= 12; bytes = bytes.subspan(12)) {
        state.add(bytes.first<12>());
        state.mix();
    }

    // The low byte of the third word is left to the length.
    std::array<byte, 12> tail{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        tail[i < 8 ? i : i + 1] = bytes[i];
    state.words[2] += length;
    state.add(tail);
    state.mix();
    return state.words[2];
}

std::uint32_t hash_table_prime(std::size_t least)
{
    std::uint64_t power = 8;
    for (std::uint8_t gap : prime_gaps) {
        if (power - gap >= least)
            return static_cast<std::uint32_t>(power - gap);
        power *= 2;
    }
    std::fprintf(stderr, "Cannot find prime bigger than %zu\n", least);
    std::abort();
}

} // namespace kiv
