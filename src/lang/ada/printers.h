// Printing types and values as Ada writes them.
#pragma once

#include "common/basic_types.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

struct symbol;
struct type;
struct ui_file;
struct value;
struct value_print_settings;
struct value_view;

// An enumeration literal as the user reads it; a character literal in quotes.
std::string ada_enum_name(std::string_view name);

// The Ada name of a type for display; none for a name that does not decode.
std::optional<std::string> decoded_type_name(type* t);

// A number as a value of the type: an enumeration literal, a character, a truth value. A null type prints it signed.
void ada_print_scalar(type* t, longest number, ui_file& stream);

bool ada_is_character_type(type* t);
bool ada_is_string_type(type* t);
bool ada_is_system_address_type(type* t);

void ada_print_type(type* printed, std::string_view variable, ui_file& stream, int show, int level);
void ada_print_typedef(type* defined, symbol* name, ui_file& stream);
void ada_emit_char(int character, type* char_type, ui_file& stream, char quoter);
void ada_printchar(int character, type* char_type, ui_file& stream);
void ada_printstr(ui_file& stream, type* element_type, std::span<const byte> bytes, std::string_view encoding,
                  bool force_ellipses, const value_print_settings& options);
void ada_val_print(const value_view& object, ui_file& stream, int recurse, const value_print_settings& options);
void ada_value_print(value* printed, ui_file& stream, const value_print_settings& options);

} // namespace kiv
