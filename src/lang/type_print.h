// Printing types in the current language, and the commands "whatis" and "ptype".
//
// Every type printer takes a SHOW level: a positive one expands that many levels of bodies, zero expands only types
// that have no name, and a negative one never expands.
#pragma once

#include "common/basic_types.h"

#include <optional>
#include <string>
#include <string_view>

namespace kiv {

struct symbol;
struct type;
struct ui_file;

// Prints a declaration of VARIABLE, which may be empty, as having that type.
void type_print(type* printed, std::string_view variable, ui_file& stream, int show);

// The type's name; none when printing it raised an error.
std::optional<std::string> type_to_string(type* printed);

// Prints a number in the form that its type implies: as an enumerator, a character, a truth value.
void print_type_scalar(type* scalar_type, longest number, ui_file& stream);

// The `la_print_typedef` of languages that have no typedefs.
void unsupported_print_typedef(type* defined, symbol* name, ui_file& stream);

// "maintenance print type".
void maint_print_type_command(std::string_view args, bool from_tty);

} // namespace kiv
