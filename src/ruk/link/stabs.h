// The editing of ".stab" sections in a link: one shared string table, one unit header, one copy of each header
// file's entries, and no entries for code or data that the link discarded.
#pragma once

#include "ruk/hash_table.h"
#include "ruk/string_table.h"
#include "ruk/types.h"
#include "utility/function_ref.h"

#include <memory>
#include <span>

namespace kiv {

struct ruk_stab_total;

struct ruk_stab_header_file : ruk_hash_entry {
    ruk_stab_total* totals = nullptr; // the distinct contents that the header file has had
};

// What a link keeps while it edits ".stab" sections.
struct ruk_stab_info {
    std::unique_ptr<ruk_string_table> strings;
    std::unique_ptr<ruk_hash_table<ruk_stab_header_file>> includes;
    ruk_section* stabstr = nullptr; // of the output, made in the first input that has stabs
};

struct ruk_stab_include_edit {
    ruk_stab_include_edit* next = nullptr;
    ruk_vma offset = 0; // of the entry in the section
    uint32_t value = 0;
    uint8_t type = 0;
};

// What one input ".stab" section becomes.
struct ruk_stab_section_info {
    ruk_stab_include_edit* includes = nullptr;
    std::span<uint32_t> cumulative_skips; // bytes dropped before each entry; empty when none were
    std::span<uint32_t> string_indices;   // in the shared table; all ones for a dropped entry, 0 for one not seen
};

// STRING_OFFSET runs on over the units of one input file.
bool ruk_link_section_stabs(ruk_file* file, ruk_stab_info& info, ruk_section* stab, ruk_section* stabstr,
                            ruk_stab_section_info*& section_info, ruk_vma* string_offset);
// DELETED answers whether the value field at that offset of the section refers to discarded code or data.
bool ruk_discard_section_stabs(ruk_file* file, ruk_section* stab, ruk_stab_section_info* section_info,
                               function_ref<bool(ruk_vma offset)> deleted);
bool ruk_write_section_stabs(ruk_file* output, ruk_stab_info& info, ruk_section* stab,
                             ruk_stab_section_info* section_info, std::span<byte> contents);
bool ruk_write_stab_strings(ruk_file* output, ruk_stab_info& info);

} // namespace kiv
