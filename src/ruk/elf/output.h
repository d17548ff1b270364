// The operations of the ELF vectors that write, copy and link.
#pragma once

#include "ruk/types.h"

#include <span>
#include <string>

namespace kiv {

struct ruk_flag_info;

// A file that was recognised from existing contents is changed in place and needs no further writing.
bool ruk_elf_set_section_contents(ruk_file* file, ruk_section* section, std::span<const byte> data,
                                  ruk_position offset);
bool ruk_elf_write_contents(ruk_file* file);

// Lays an output out once: headers, section numbers, segments and file positions. A link passes its record.
bool ruk_elf_compute_section_file_positions(ruk_file* file, ruk_link_info* link);
bool ruk_elf_compute_file_positions(ruk_file* file); // without a link
bool ruk_elf_write_new_file(ruk_file* file);
// Whether an output that ends at END can be told in the 32-bit offsets of its headers; if not, says so and fails.
bool ruk_elf_output_fits(ruk_file* file, ruk_position end);
// Fills a group section with the output indices of its members and names its signature symbol. A link passes its
// record, by which a group whose sh_info holds ruk_elf_global_signature finds its signature among the globals.
bool ruk_elf_set_group_contents(ruk_file* file, ruk_section* section, ruk_link_info* link);
constexpr uint32_t ruk_elf_global_signature = 0xfffffffe;
uint32_t ruk_elf_sizeof_headers(ruk_file* file, ruk_link_info* link);
void ruk_elf_set_osabi(ruk_file* file, ruk_link_info* link);

// The index of the section in the output: its own, or a reserved one; SHN_BAD, with an error, when it has none.
uint32_t ruk_elf_section_index(ruk_file* file, const ruk_section* section);
// The output index of the symbol for a relocation, or -1.
int64_t ruk_elf_symbol_index(ruk_file* file, ruk_symbol* symbol);

constexpr uint32_t ruk_elf32_r_info(uint32_t symbol, uint32_t type)
{
    return (symbol << 8) + (type & 0xff);
}
constexpr uint32_t ruk_elf32_r_sym(uint32_t info)
{
    return info >> 8;
}

// "LOAD", "NOTE" and the like; null for a type without a name of its own.
const char* ruk_elf_segment_type_name(uint32_t type);

bool ruk_elf_copy_private_file_data(ruk_file* input, ruk_file* output);
bool ruk_elf_init_private_section_data(ruk_section* input, ruk_section* output, ruk_link_info* link);
bool ruk_elf_copy_private_section_data(ruk_section* input, ruk_section* output);
bool ruk_elf_copy_private_symbol_data(ruk_symbol* input, ruk_symbol* output);
bool ruk_elf_copy_private_header_data(ruk_file* input, ruk_file* output);
bool ruk_elf_print_private_file_data(ruk_file* file, std::string& text);
// After a copy, groups lose the members that were not copied. DISCARDED is what a relocatable link marks them with.
void ruk_elf_fixup_group_sections(ruk_file* input, const ruk_section* discarded);

bool ruk_elf_link_add_symbols(ruk_file* file, ruk_link_info& link);
bool ruk_elf_final_link(ruk_file* output, ruk_link_info& link);
bool ruk_elf_gc_sections(ruk_file* output, ruk_link_info& link);
// Whether SECTION has the ELF flags that FLAGS asks for; an unknown name is reported and fails every time.
bool ruk_elf_lookup_section_flags(ruk_link_info& link, ruk_flag_info* flags, const ruk_section* section);
bool ruk_elf_merge_sections(ruk_file* output, ruk_link_info& link);
bool ruk_elf_section_already_linked(ruk_section* section, ruk_link_info& link);
// Once sections are placed: drops the stabs and exception frames of discarded sections. True when sizes changed.
bool ruk_elf_discard_info(ruk_file* output, ruk_link_info& link);
// The names that a dynamic output gives its dynamic linker; each may be null.
struct ruk_elf_dynamic_names {
    const char* soname = nullptr;
    const char* rpath = nullptr;
    const char* filter = nullptr;
    const char* audit = nullptr;
    const char* depaudit = nullptr;
    std::span<const char* const> auxiliary_filters = {};
};

// Before the final link, once sections are placed and garbage collected. INTERP receives the ".interp" section of
// an executable, whose contents the caller gives.
bool ruk_elf_size_dynamic_sections(ruk_file* output, const ruk_elf_dynamic_names& names, ruk_link_info& link,
                                   ruk_section** interp = nullptr);
bool ruk_elf_size_dynamic_sections(ruk_file* output, ruk_link_info& link);

} // namespace kiv
