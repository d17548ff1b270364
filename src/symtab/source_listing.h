// Printing source lines, and the current source position from which a listing goes on.
#pragma once

#include "symtab/source_position.h"

namespace kiv {

struct objfile;

// Only the program space, symtab and line are set; the symtab is null when no file is current.
sal_record current_source_sal();
// Returns the position that was current.
sal_record swap_current_source(const sal_record& position);
void clear_current_source();
// Forgets whatever refers to the symtabs of an object file that is going away.
void forget_listed_objfile(const objfile* file);
// The next listing tries to open its file again, even if that failed last time.
void forget_last_source_visited();
// Makes sure that a file is current; an error when there are no symbols.
void set_default_source_symtab_and_line();
// Makes the symtab current, or with null chooses one unless there is one already.
void select_default_source(symtab* table);

// The "listsize" setting; the largest int when it is unlimited.
int get_lines_to_list();
// A line number computed in 64 bits, brought into the range from 1 to the largest int.
int clamp_line(longest line);
// Of the last listing.
int listing_first_line();

enum source_lines_flag : unsigned {
    SOURCE_LINES_NO_ERROR = 1, // when the file cannot be opened, name the line and file but give no reason
};

// Prints the lines from `first` up to, but without, `stop`.
void print_source_lines(symtab* table, int first, int stop, unsigned flags = 0);

// Tells an editor where the program is; false when the file or line cannot be found.
bool annotate_source_position(symtab* table, int line, bool mid_statement, core_addr pc);

} // namespace kiv
