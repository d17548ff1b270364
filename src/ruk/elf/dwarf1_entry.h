// One entry of a DWARF 1 ".debug" section, as far as line lookup needs it.
#pragma once

#include "ruk/types.h"

#include <span>

namespace kiv {

struct ruk_dwarf1_entry {
    uint32_t entry_length = 0;
    uint32_t sibling_offset = 0; // from the start of the section; 0 for none
    ruk_vma low_pc = 0;
    ruk_vma high_pc = 0; // the first address past the range
    uint32_t line_table_offset = 0;
    const char* name = nullptr; // inside the section's bytes
    bool has_line_table = false;
    uint16_t tag = 0; // 0 for padding
};

// Reads the entry at AT of SECTION, whose bytes FILE's format orders. False for an entry that cannot be used: one of
// length 0, or one that runs beyond the section.
bool ruk_dwarf1_parse_die(const ruk_file* file, ruk_dwarf1_entry& entry, std::span<const byte> section, size_t at);

} // namespace kiv
