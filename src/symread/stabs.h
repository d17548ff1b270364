// The reader of stabs debug information, for the readers of the formats that carry it.
#pragma once

#include "common/basic_types.h"
#include "ruk/types.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace kiv {

struct objfile;
struct ruk_section;

// For the ".stab" section of an ELF file, whose minimal symbols are installed already.
void elf_stabs_build_partial_symtabs(objfile* file, ruk_section* stabs, ruk_position stabs_offset,
                                     std::uint32_t stabs_size, ruk_position strings_offset, std::uint32_t strings_size);

// For the stab sections of a COFF file, which are read one after another as one table.
void coff_stabs_build_partial_symtabs(objfile* file, core_addr text_addr, std::uint32_t text_size,
                                      std::span<ruk_section* const> stab_sections, ruk_position strings_offset,
                                      std::uint32_t strings_size);

// For any file with named sections of stabs and of their strings.
void stabsect_build_psymtabs(objfile* file, std::string_view stab_name, std::string_view string_name,
                             std::string_view text_name);

} // namespace kiv
