// Running a line-number program.
#pragma once

#include "dwarf/line_header.h"

namespace kiv {

class symtab_builder;
struct subfile;

// Makes the file the builder's current one.
subfile* start_line_subfile(symtab_builder& builder, const line_program_header& header, const line_file_entry& file,
                            std::string_view comp_dir);

// Records the rows with the builder, and gives each file of the table a symtab.
void decode_line_program(line_program_header& header, const dwarf_loaded_unit& unit, symtab_builder& builder,
                         std::string_view comp_dir);

// Whether running the program could define a file of its own; this errs only towards yes.
bool may_define_line_files(const line_program_header& header);

// Gives each other file of the table a partial symtab, which depends on the unit's own.
void make_include_psymtabs(line_program_header& header, const dwarf_loaded_unit& unit, partial_symtab* pst);

} // namespace kiv
