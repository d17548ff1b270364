// The annotations that begin a value or a part of one. Each record ends in "*" if a front end could dereference the
// value, else in "-".
#pragma once

namespace kiv {

struct type;

void annotate_field_begin(type* field_type);
void annotate_value_history_begin(int number, type* value_type);
void annotate_value_begin(type* value_type);
void annotate_arg_value(type* argument_type);
void annotate_array_section_begin(int index, type* element_type);

} // namespace kiv
