// The layout of the .kiv_index section, which lets a file be used without a pass over its DIEs.
//
// After a header of six words (the version, and the offsets of the areas) come:
//
//   compilation units   offset (8 bytes), length (8)
//   type units          offset (8), offset of the type in the unit (8), signature (8)
//   addresses           low (8), high (8), unit (4)
//   symbol table        offset of a name (4) and of its unit vector (4) in the pool; a power of two of such slots
//   constant pool       unit vectors, each a count (4) and so many entries (4); and names
//
// Units are numbered through both lists. Every number is little-endian, whatever the file's own order.
#pragma once

#include "utility/ascii.h"
#include "utility/byte_cursor.h"

namespace kiv {

inline constexpr std::uint32_t index_version = 7;
inline constexpr byte_order index_byte_order = byte_order::little;
inline constexpr std::size_t index_area_count = 5;
inline constexpr std::size_t index_header_size = 4 + 4 * index_area_count;
inline constexpr std::size_t index_slot_size = 8;

inline constexpr std::uint32_t KIV_INDEX_CU_MASK = 0xffffff;

enum index_symbol_kind : std::uint32_t {
    KIV_INDEX_SYMBOL_KIND_NONE,
    KIV_INDEX_SYMBOL_KIND_TYPE,
    KIV_INDEX_SYMBOL_KIND_VARIABLE,
    KIV_INDEX_SYMBOL_KIND_FUNCTION,
    KIV_INDEX_SYMBOL_KIND_OTHER,
};

// An entry of a unit vector. Before version 7 it holds only the unit.
struct index_entry {
    std::uint32_t unit;
    index_symbol_kind kind;
    bool is_static;

    static constexpr index_entry unpack(std::uint32_t word)
    {
        return {word & KIV_INDEX_CU_MASK, static_cast<index_symbol_kind>(word >> 28 & 7), word >> 31 != 0};
    }

    constexpr std::uint32_t pack() const { return unit | kind << 28 | std::uint32_t{is_static} << 31; }
};

// From version 5 on, the hash ignores case.
constexpr std::uint32_t index_string_hash(std::string_view name, bool ignore_case)
{
    std::uint32_t hash = 0;
    for (const char c : name)
        hash = hash * 67 + static_cast<byte>(ignore_case ? to_lower(c) : c) - 113;
    return hash;
}

// The slots in which a name is looked for, one after the other.
class index_probe {
public:
    index_probe(std::uint32_t hash, std::size_t slot_count)
        : mask_(static_cast<std::uint32_t>(slot_count - 1)), slot_(hash & mask_), step_((hash * 17 & mask_) | 1)
    {}

    std::uint32_t slot() const { return slot_; }
    void advance() { slot_ = (slot_ + step_) & mask_; }

private:
    std::uint32_t mask_, slot_, step_;
};

// The parts of a section that are used in place.
struct index_section_view {
    std::uint32_t version = 0;
    std::span<const byte> symbol_table;
    std::span<const byte> constant_pool;

    std::size_t slot_count() const { return symbol_table.size() / index_slot_size; }
    bool has_kinds() const { return version >= 7; }
};

} // namespace kiv
