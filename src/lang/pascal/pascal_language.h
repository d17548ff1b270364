// The Pascal language: its grammar's entry, its literals, its string records and its printers.
#pragma once

#include "lang/language.h"
#include "lang/pascal/pascal.h"

#include <vector>

namespace kiv {

struct type_core;

int pascal_parse();

void pascal_print_char_literal(int character, type* char_type, ui_file& stream);
void pascal_emit_one_char(int character, type* char_type, ui_file& stream, char quoter);
void pascal_print_string_literal(ui_file& stream, type* element_type, std::span<const byte> bytes,
                                 std::string_view encoding, bool force_ellipses, const value_print_settings& options);

// 2 for a record of "length" and "st", 3 for one of "Capacity", "length" and the characters, 0 for any other type.
// Each output that is given is filled: offsets in bytes, the length's size, the type and name of a character.
int is_pascal_string_type(type* tested, int* length_offset, int* length_size, int* characters_offset,
                          type** char_type, const char** characters_name);

void pascal_print_type(type* printed, std::string_view variable, ui_file& stream, int show, int level);
void pascal_print_typedef(type* defined, symbol* name, ui_file& stream);
void pascal_type_print_base(type* printed, ui_file& stream, int show, int level);

void pascal_val_print(const value_view& object, ui_file& stream, int recurse, const value_print_settings& options);
void pascal_value_print(value* printed, ui_file& stream, const value_print_settings& options);

// "{...}" of a record: its ancestors, then its fields. `virtual_bases` holds the virtual ancestors printed so far in
// the object that this record is part of, none at the top. A record printed as a static member of another is
// `nested_static`, and leaves the list of static members printed so far to the outermost record.
void pascal_print_object_fields(const value_view& record, ui_file& stream, int recurse,
                                const value_print_settings& options, std::vector<const type_core*>* virtual_bases,
                                bool nested_static);

// Whether it points to an array of entries of a virtual table: unlike C++, a pointer to one entry is not enough.
bool pascal_is_vtbl_member(const type* tested);

} // namespace kiv
