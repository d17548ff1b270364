// The link operations of the formats that have no linker of their own.
#pragma once

#include "ruk/symbol.h"
#include "ruk/types.h"

#include <memory>
#include <vector>
#include <span>

namespace kiv {

class ruk_link_hash_table;
// The INPUT_SECTION_FLAGS of a linker-script statement: flag names that a section must carry or must lack.
struct ruk_flag_info_entry {
    const char* name = "";
    bool must_lack = false;
    bool valid = false;
};

struct ruk_flag_info {
    std::vector<ruk_flag_info_entry> entries;
    uint32_t only_with = 0; // of the format's own section flags
    uint32_t not_with = 0;
    bool initialized = false;
};
struct ruk_link_hash_entry;
struct ruk_link_order;

struct ruk_link_hash_table_deleter {
    void operator()(ruk_link_hash_table* table) const;
};
using ruk_link_hash_table_ptr = std::unique_ptr<ruk_link_hash_table, ruk_link_hash_table_deleter>;

ruk_link_hash_table_ptr ruk_generic_link_hash_table_create(ruk_file* file);

// Leaves the file's symbols in its outsymbols.
bool ruk_generic_link_read_symbols(ruk_file* file);
// Of an object; or of those members of an archive that define what is still undefined. The second also reports
// global constructors and destructors, which it knows by their names.
bool ruk_generic_link_add_symbols(ruk_file* file, ruk_link_info& link);
void ruk_generic_link_just_syms(ruk_section* section, ruk_link_info& link);

// Fills DATA with the contents of the order's input section, and applies its relocations.
bool ruk_generic_get_relocated_section_contents(ruk_link_info& link, const ruk_link_order& order, std::span<byte> data,
                                                bool relocatable, ruk_symbol_span symbols);

bool ruk_generic_relax_section(ruk_section* section, ruk_link_info& link, bool& again);
bool ruk_generic_lookup_section_flags(ruk_link_info& link, ruk_flag_info* flags, const ruk_section* section);
// A format without linker support has no sections to collect and none to merge.
bool ruk_generic_gc_sections(ruk_file* file, ruk_link_info& link);
bool ruk_generic_merge_sections(ruk_file* file, ruk_link_info& link);
bool ruk_generic_final_link(ruk_file* output, ruk_link_info& link);
bool ruk_generic_section_already_linked(ruk_section* section, ruk_link_info& link);
bool ruk_generic_define_common_symbol(ruk_file* output, ruk_link_info& link, ruk_link_hash_entry& entry);

// False, with a message, when the two files' byte orders are known to differ.
bool ruk_verify_endian_match(const ruk_file* input, const ruk_file* output);

} // namespace kiv
