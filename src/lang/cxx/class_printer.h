// Printing the values of structures and classes, and pointers to their data members.
#pragma once

#include "lang/language_number.h"
#include "utility/byte_order.h"
#include "utility/demangle/demangle.h"

#include <span>
#include <string_view>

namespace kiv {

struct field;
struct type;
struct ui_file;
struct value_print_settings;
struct value_view;

// In braces: the parts that belong to base classes, then the members.
void cp_print_value_fields(const value_view& object, ui_file& stream, int recurse, const value_print_settings& options);

// What comes before a member's value: "static " for a static member, its name demangled as `language` does with
// `style`, and `equals`, with their annotations; under "set print inspect", the form that an inspector reads.
void cp_print_member_name(ui_file& stream, const value_print_settings& options, const field& member,
                          language_number language, demangle_options style, std::string_view equals);

// PREFIX and the member's qualified name, or "NULL", or the offset when no member lies there.
void cp_print_class_member(std::span<const byte> contents, type* member_pointer, ui_file& stream,
                           std::string_view prefix);

// Whether it is the type of an entry of a virtual table.
bool cp_is_vtbl_ptr_type(const type* tested);

// Whether it is a pointer to such entries.
bool cp_is_vtbl_member(const type* tested);

} // namespace kiv
