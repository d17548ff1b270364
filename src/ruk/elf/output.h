// The operations of the ELF vectors that write, copy and link.
#pragma once

#include "ruk/types.h"

#include <span>
#include <string>

namespace kiv {

// A file that was recognised from existing contents is changed in place and needs no further writing.
bool ruk_elf_set_section_contents(ruk_file* file, ruk_section* section, std::span<const byte> data,
                                  ruk_position offset);
bool ruk_elf_write_contents(ruk_file* file);

bool ruk_elf_compute_file_positions(ruk_file* file);
bool ruk_elf_write_new_file(ruk_file* file);
uint32_t ruk_elf_sizeof_headers(ruk_file* file, ruk_link_info* link);
void ruk_elf_set_osabi(ruk_file* file, ruk_link_info* link);

bool ruk_elf_copy_private_file_data(ruk_file* input, ruk_file* output);
bool ruk_elf_init_private_section_data(ruk_section* input, ruk_section* output, ruk_link_info* link);
bool ruk_elf_copy_private_section_data(ruk_section* input, ruk_section* output);
bool ruk_elf_copy_private_symbol_data(ruk_symbol* input, ruk_symbol* output);
bool ruk_elf_copy_private_header_data(ruk_file* input, ruk_file* output);
bool ruk_elf_print_private_file_data(ruk_file* file, std::string& text);

bool ruk_elf_link_add_symbols(ruk_file* file, ruk_link_info& link);
bool ruk_elf_final_link(ruk_file* output, ruk_link_info& link);
bool ruk_elf_gc_sections(ruk_file* output, ruk_link_info& link);
bool ruk_elf_merge_sections(ruk_file* output, ruk_link_info& link);

} // namespace kiv
