// The Modula-2 language: its grammar's entry, its built-in types, its two structure shapes and its printers.
#pragma once

#include "common/basic_types.h"
#include "lang/language.h"

namespace kiv {

struct m2_builtin_type_set {
    type* builtin_char;
    type* builtin_int;
    type* builtin_card;
    type* builtin_real;
    type* builtin_bool;
};

const m2_builtin_type_set& m2_builtin_types(kivarch* arch);

int m2_parse();

// An open array: a structure of "_m2_contents", a pointer to the elements, and "_m2_high", the highest index.
bool m2_is_unbounded_array(type* tested);
// A long set: a structure of unnamed sets whose ranges follow one another.
bool m2_is_long_set(type* tested);
bool m2_long_set_bounds(type* set, longest& low, longest& high);
bool m2_is_long_set_of_type(type* set, type*& element);

void m2_print_type(type* printed, std::string_view variable, ui_file& stream, int show, int level);
void m2_print_typedef(type* defined, symbol* name, ui_file& stream);
void m2_val_print(const value_view& object, ui_file& stream, int recurse, const value_print_settings& options);

} // namespace kiv
