// From addresses to source lines and back, and where functions begin once their prologues are over.
#pragma once

#include "common/basic_types.h"

#include <optional>
#include <vector>

namespace kiv {

struct kivarch;
struct linetable_entry;
struct objfile_section;
struct probe;
struct program_space;
struct symbol;
struct symtab;

// A source position: a symtab and line, with the code that belongs to it.
struct sal_record {
    program_space* pspace = nullptr;
    kiv::symtab* symtab = nullptr; // null when no line is known
    objfile_section* section = nullptr;
    int line = 0;
    core_addr pc = 0;
    core_addr end = 0;          // the first address after the line's code; 0 when unknown
    bool explicit_pc = false;   // the user named the address
    bool explicit_line = false; // the user named the line
    kiv::probe* probe = nullptr;
};

struct pc_range {
    core_addr start = 0;
    core_addr end = 0; // exclusive
};

// The primary symtab of the unit that covers an address, or null.
symtab* find_pc_sect_symtab(core_addr pc, objfile_section* section);
symtab* find_pc_symtab(core_addr pc);
// What find_pc_symtab answers when that is a symtab whose unit has been read whole, so that asking reads nothing; null
// when it answers none, or would read for the answer.
symtab* find_pc_symtab_read_whole(core_addr pc);
// Asks only for unexpanded units.
symtab* find_pc_sect_symtab_lazily(core_addr pc, objfile_section* section);
// The same unit as find_pc_sect_symtab chooses, of which perhaps only the lines have been read.
symtab* find_pc_sect_line_symtab(core_addr pc, objfile_section* section);

// `not_current` says that the address is a return address, which belongs to the line of the call before it.
sal_record find_pc_sect_line(core_addr pc, objfile_section* section, bool not_current);
sal_record find_pc_line(core_addr pc, bool not_current);
std::optional<pc_range> find_pc_line_range(core_addr pc);

struct line_match {
    kiv::symtab* symtab = nullptr; // null when no line at or after the wanted one has code
    int index = -1;                // into its line table
    bool exact = false;
};

// The best entry for a line among all the symtabs of the same source file.
line_match find_line_symtab(symtab* table, int line);
// Every address of exactly that line. Where a later line has code, `best` is lowered to its entry.
std::vector<core_addr> find_line_pcs(const symtab* table, int line, const linetable_entry*& best);
std::optional<core_addr> find_line_pc(symtab* table, int line);
// The range is empty for a line without code.
std::optional<pc_range> find_line_pc_range(const sal_record& sal);

// Moves a position that lies in a function's prologue to the first line after it.
void sal_skip_prologue(sal_record& sal);
sal_record function_start_sal(symbol* function, bool skip_prologue);
// `function_start` is a hint, or 0.
bool pc_in_prologue(kivarch* arch, core_addr pc, core_addr function_start);
// 0 when the line table does not tell.
core_addr prologue_end_from_lines(kivarch* arch, core_addr function_address);

} // namespace kiv
