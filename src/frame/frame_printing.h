// Printing a frame, and remembering the source position that was last shown.

#pragma once

#include "common/basic_types.h"
#include "lang/language_number.h"

#include <string>

namespace kiv {

struct frame_record;
struct program_space;
struct sal_record;
struct symbol;
struct symtab;

enum print_what {
    SRC_LINE = -1,   // only the source line, as after a step
    LOCATION,        // only the frame line
    SRC_AND_LOC,     // both
    LOC_AND_ADDRESS, // the frame line, always with the address
};

// Prints the frame with its arguments and makes its position the one to list from. An error is printed, not raised.
void print_stack_frame(frame_record* frame, bool print_level, print_what what);

void print_frame_info(frame_record* frame, bool print_level, print_what what, bool print_args);

struct frame_function_name {
    std::string name = {}; // empty if there is none; a C++ name has no parameter list
    language_number language = language_number::unknown;
    symbol* function = nullptr; // null if the name is that of a minimal symbol
};

frame_function_name find_frame_function_name(frame_record* frame);

// Whether the frame's pc is in the middle of the position's line.
bool frame_show_address(frame_record* frame, const sal_record& position);

void set_current_source_from_frame(frame_record* frame, bool center);

// The getters answer null or 0 while there is no such position.
bool last_displayed_sal_is_valid();
void clear_last_displayed_sal();
core_addr get_last_displayed_addr();
symtab* get_last_displayed_symtab();
int get_last_displayed_line();
sal_record get_last_displayed_sal();

void add_frame_printing_settings();

} // namespace kiv
