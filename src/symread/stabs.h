// The reader of stabs debug information.
#pragma once

#include "ruk/types.h"

#include <cstdint>

namespace kiv {

struct objfile;

// For the ".stab" section of an ELF file, whose minimal symbols are installed already.
void elf_stabs_build_partial_symtabs(objfile* file, ruk_section* stabs, ruk_position stabs_offset,
                                     std::uint32_t stabs_size, ruk_position strings_offset, std::uint32_t strings_size);

} // namespace kiv
