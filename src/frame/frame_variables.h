// Reading and printing the arguments and local variables of a frame.

#pragma once

#include "utility/function_ref.h"

#include <optional>
#include <string>
#include <string_view>

namespace kiv {

struct ui_file;
struct block;
struct frame_record;
struct symbol;
struct value;

// How an argument is labelled.
enum frame_arg_kind {
    print_entry_values_no,      // "name"
    print_entry_values_only,    // "name@entry"
    print_entry_values_compact, // "name=name@entry"
};

struct frame_arg {
    symbol* sym = nullptr;
    value* val = nullptr;
    std::optional<std::string> error = {}; // never together with a value
    frame_arg_kind entry_kind = print_entry_values_no;
};

// `current` is to be shown unless its kind is print_entry_values_only, `entry` unless it is print_entry_values_no.
struct frame_arg_values {
    frame_arg current;
    frame_arg entry;
};

// Some formats describe an argument twice: where it is passed, and as the local variable that it is copied to. Given
// what a lookup of the argument's name found, this is the symbol to read it through. Another argument of that name is
// no copy but a parameter of its own, as every member of a parameter pack is.
symbol* argument_copy(symbol* argument, symbol* found);

// Reads an argument as "set print entry-values" asks.
frame_arg_values read_frame_arg(symbol* argument, frame_record* frame);

// The argument list without its parentheses. The function may be null; `word_count` is -1 if it is not known.
void print_frame_args(symbol* function, frame_record* frame, int word_count, ui_file& stream);

using variable_visitor = function_ref<void(std::string_view print_name, symbol* variable)>;

// The locals of a block and of those around it, up to the function's own.
void iterate_over_block_local_vars(const block* scope, variable_visitor visit);
void iterate_over_block_arg_vars(const block* function_block, variable_visitor visit);

// These two may call into the program, so the frame pointer is not valid afterwards.
void print_frame_local_vars(frame_record* frame, int tab_stops, ui_file& stream);
void print_frame_arg_vars(frame_record* frame, ui_file& stream);

void add_frame_argument_settings();

} // namespace kiv
