// The value history: $1, $2 and so on.
#pragma once

#include <string_view>

namespace kiv {

struct objfile;
struct value;

// Fetches the value, keeps it for good and returns its number.
int record_latest_value(value* v);

// A copy of an entry. 0 is the newest; a negative number counts back from it.
value* access_value_history(int number);

// The entry that a leading "$", "$N", "$$" or "$$N" names, consuming it; null when the text starts otherwise.
value* value_from_history_reference(std::string_view& text);

// Frees the history and the convenience variables from an object file that is going away.
void preserve_values_of_objfile(objfile* file);

} // namespace kiv
