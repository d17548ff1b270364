// Ada tagged records: their hidden "_tag", which leads through the run-time's dispatch table to the name of the
// object's actual type, and their parent parts.
#pragma once

#include <optional>
#include <string>

namespace kiv {

struct type;
struct value;

bool ada_is_tagged_type(type* t, bool ref_ok);
bool ada_is_tag_type(type* t);
type* ada_tag_type(value* object);
value* ada_value_tag(value* object);

// The lower-case qualified name of the tag's type; none when it cannot be read.
std::optional<std::string> ada_tag_name(value* tag);
type* type_from_tag(value* tag);

bool ada_is_parent_field(type* record, int index);
type* ada_parent_type(type* t);
// Whether the printers hide the component.
bool ada_is_ignored_field(type* record, int index);

} // namespace kiv
