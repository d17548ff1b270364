// What other modules need of Ada.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kiv {

struct type;
struct value;

// The argument in the form that a formal parameter of that type expects.
value* ada_convert_actual(value* actual, type* formal_type);

// The value converted to a function's result type as an assignment to an object of that type converts it: to the
// small of a fixed-point type, and never from a fixed-point value to a type that is not.
value* ada_convert_result(value* result, type* result_type);

// The value under a type whose layout no longer depends on its contents.
value* ada_to_fixed_value(value* v);

// The main procedure, if the program is written in Ada.
std::optional<std::string> ada_main_name();

// The form in which a name that the user typed is stored.
std::string ada_name_for_lookup(std::string_view name);

// The length of the quoted operator symbol at the start of the text, or 0.
std::size_t ada_operator_length(std::string_view text);

} // namespace kiv
