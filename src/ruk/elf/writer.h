// What the parts of the ELF writer share: the layout of an output, its segments, and its symbol table.
#pragma once

#include "ruk/elf/file_data.h"
#include "ruk/elf/output.h"

#include <span>
#include <string>

namespace kiv {

// The segments of executables, shared objects and core files.
uint32_t ruk_elf_get_program_header_size(ruk_file* file, ruk_link_info* link);
bool ruk_elf_map_sections_to_segments(ruk_file* file, ruk_link_info* link);
bool ruk_elf_assign_load_positions(ruk_file* file, ruk_link_info* link);
bool ruk_elf_assign_file_positions_for_non_load_sections(ruk_file* file, ruk_link_info* link);
bool ruk_elf_write_program_headers(ruk_file* file, ruk_link_info* link);
bool ruk_elf_sort_sections(const ruk_section* a, const ruk_section* b);
// Whether the header lies in the segment. Without CHECK_ADDRESSES only the file offsets count.
bool ruk_elf_section_in_segment(const ruk_elf_section_header& header, const ruk_elf_program_header& segment,
                                bool check_addresses);
std::string ruk_elf_segment_name(uint32_t type);

// The output symbol table, made during the layout.
bool ruk_elf_order_output_symbols(ruk_file* file);
bool ruk_elf_write_symbol_table(ruk_file* file);
bool ruk_elf_symbol_counts_as_global(ruk_file* file, const ruk_symbol* symbol);
bool ruk_elf_write_relocs(ruk_file* file, ruk_section* section);

} // namespace kiv
