// What the rest of the C support needs of its characters and strings.
#pragma once

#include "expr/opcodes.h"
#include "lang/c/c_language.h"

namespace kiv {

// The kind of string whose character type has this name; narrow for any other name.
c_string_kind c_string_kind_of_name(const char* type_name);

// The kind of string that is made of this type, whichever of its typedefs tells.
c_string_kind classify_char_type(type* char_type);

// Evaluates the OP_STRING group at POSITION: a string or a character constant.
value* evaluate_c_literal(type* expected, expression& exp, int& position, eval_mode mode);

} // namespace kiv
