// The minimal symbols of an ELF file.
#pragma once

namespace kiv {

struct objfile;

// From its symbol table, its dynamic symbols, its PLT stubs and their GOT slots.
void read_elf_minimal_symbols(objfile* file);

} // namespace kiv
