// Printing a frame, and remembering the source position that was last shown.

#pragma once

#include "common/basic_types.h"

namespace kiv {

struct frame_record;
struct program_space;
struct sal_record;
struct symtab;

enum print_what {
    SRC_LINE = -1,   // only the source line, as after a step
    LOCATION,        // only the frame line
    SRC_AND_LOC,     // both
    LOC_AND_ADDRESS, // the frame line, always with the address
};

// Prints the frame with its arguments and makes its position the one to list from. Errors are swallowed.
void print_stack_frame(frame_record* frame, bool print_level, print_what what);

void print_frame_info(frame_record* frame, bool print_level, print_what what, bool print_args);

// Whether the frame's pc is in the middle of the position's line.
bool frame_show_address(frame_record* frame, const sal_record& position);

void set_current_source_from_frame(frame_record* frame, bool center);

// The getters answer null or 0 while there is no such position.
bool last_displayed_sal_is_valid();
void clear_last_displayed_sal();
program_space* get_last_displayed_pspace();
core_addr get_last_displayed_addr();
symtab* get_last_displayed_symtab();
int get_last_displayed_line();
sal_record get_last_displayed_sal();

} // namespace kiv
