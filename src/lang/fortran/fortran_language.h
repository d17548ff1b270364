// The Fortran language: its grammar's entry, its built-in types, the bounds of its arrays and its printers.
#pragma once

#include "common/basic_types.h"
#include "lang/language.h"

namespace kiv {

struct fortran_builtin_type_set {
    type* builtin_character;
    type* builtin_integer;
    type* builtin_integer_s2;
    type* builtin_logical;
    type* builtin_logical_s1;
    type* builtin_logical_s2;
    type* builtin_logical_s8;
    type* builtin_real;
    type* builtin_real_s8;
    type* builtin_real_s16;
    type* builtin_complex_s8;
    type* builtin_complex_s16;
    type* builtin_complex_s32;
    type* builtin_void;
};

const fortran_builtin_type_set& fortran_builtin_types(kivarch* arch);

int f_parse();

// The bounds of one dimension. An assumed-size array's upper bound is its lower bound.
longest f77_get_lowerbound(type* array);
longest f77_get_upperbound(type* array);
void f77_set_dynamic_length(type* array);
int count_array_dimensions(type* array);

void f_print_type(type* printed, std::string_view variable, ui_file& stream, int show, int level);
void f_type_print_base(type* printed, ui_file& stream, int show, int level);
void f_val_print(const value_view& object, ui_file& stream, int recurse, const value_print_settings& options);

} // namespace kiv
