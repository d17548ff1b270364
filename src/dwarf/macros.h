// The preprocessor macros of a unit, from .debug_macinfo or .debug_macro.
#pragma once

#include "dwarf/line_header.h"

namespace kiv {

class symtab_builder;

// Fills the builder's pending macro table from the data that the unit's top DIE names, if it names any.
void read_unit_macros(const die_record* top, const line_program_header& lines, std::string_view comp_dir,
                      symtab_builder& builder);

} // namespace kiv
