// The reader of COFF symbol tables, and of the names that a PE file exports.
#pragma once

namespace kiv {

class minimal_symbol_collection;
struct kivarch;
struct objfile;
struct symbol;

// The register of a register symbol, by the architecture's numbering of COFF registers.
int coff_register_number(const symbol* sym, kivarch* arch);

// Records each name in the export directory of a PE file twice: as "dll!name" and as "name".
void pe_read_exported_symbols(objfile* file, minimal_symbol_collection& msyms);

} // namespace kiv
