// Stabs in ELF may give data addresses relative to where each source file's data begins. The compiler marks those
// places with local symbols of special names, which the ELF reader notes here for the stabs reader.
#pragma once

#include "common/basic_types.h"

#include <optional>
#include <string_view>

namespace kiv {

struct objfile;
struct partial_symtab;
struct ruk_symbol;

// The section that a local symbol of this name marks; nothing for an ordinary name.
std::optional<int> stab_marker_section_index(const objfile* file, std::string_view name);

// Notes where the data of a source file (by its file symbol, or null) begins in a section.
void record_stab_file_section(objfile* file, const ruk_symbol* file_symbol, std::string_view marker, int section_index,
                              core_addr address);
void forget_stab_file_sections(objfile* file);

// Gives the unit the offsets that were noted for its source file.
void stab_section_offsets_for_psymtab(objfile* file, partial_symtab* pst);

} // namespace kiv
