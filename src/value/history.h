// The value history: $1, $2 and so on.
#pragma once

#include "common/basic_types.h"

#include <string_view>

namespace kiv {

struct objfile;
struct value;

// Fetches the value, keeps it for good and returns its number.
int record_latest_value(value* v);

// A copy of an entry. 0 is the newest; a negative number counts back from it.
value* access_value_history(longest number);

// The entry number that the digits after "$" (relative clear) or "$$" (relative set) name, for
// access_value_history: none stands for the newest, or the one before it. Numbers too large for any history
// are kept large rather than wrapped, so that the error names what was typed.
longest history_number(bool relative, std::string_view digits);

// The entry that a leading "$", "$N", "$$" or "$$N" names, consuming it; null when the text starts otherwise.
value* value_from_history_reference(std::string_view& text);

// Frees the history and the convenience variables from an object file that is going away.
void preserve_values_of_objfile(objfile* file);

} // namespace kiv
