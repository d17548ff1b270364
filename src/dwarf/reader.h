// The DWARF reader, as the symbol-file readers see it.
#pragma once

namespace kiv {

struct objfile;
struct lazy_symbol_ops;

// A section's plain name and the name that it has when compressed. Either may be null.
struct dwarf2_section_names {
    const char* plain = nullptr;
    const char* compressed = nullptr;
};

// What an object-file format calls the DWARF sections.
struct dwarf2_debug_sections {
    dwarf2_section_names info, abbrev, line, loc, macinfo, macro, str, ranges, types, addr, frame, eh_frame, index;
};

// Finds the file's DWARF sections, under the ELF names unless others are given, and tells whether it has units to read.
// This comes before everything else here.
bool dwarf2_has_info(objfile* file, const dwarf2_debug_sections* names = nullptr);

// True when the file's lazy symbols are to be served by dwarf2_index_ops(): it has a usable index section, or is being
// read in full at once. Otherwise the caller builds partial symbols.
bool dwarf2_read_index(objfile* file);
const lazy_symbol_ops& dwarf2_index_ops();

void dwarf2_build_psymtabs(objfile* file);

// Builds the table of call-frame entries now, which is otherwise done when a frame first needs it.
void read_dwarf_frame_info(objfile* file);

// Drops the reader's state. Destroying the object file does the same.
void dwarf2_free_objfile(objfile* file);

} // namespace kiv
