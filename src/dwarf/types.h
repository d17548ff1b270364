// Types from DIEs. Each is made once, and remembered for as long as the object file lasts.
#pragma once

#include "dwarf/attribute.h"

namespace kiv {

struct die_record;
struct dwarf2_per_cu;
struct type;

// The type that the DIE describes; null, after a complaint, if it describes none.
type* type_of_die(die_record* die);
// The same, and the physname of the DIE's symbol where making the type just now has shown it; null otherwise.
type* type_of_die(die_record* die, const char*& physname);

// The type that an attribute of the DIE names. Where that cannot be read, a placeholder that says so.
type* lookup_die_type(const die_record* die, const attribute& reference);
type* die_attribute_type(const die_record* die); // DW_AT_type; void without one
type* die_containing_class_type(const die_record* die);

// Null unless the type has been made.
type* find_die_type(const dwarf2_per_cu& unit, dwarf_offset offset);

// Returns the type.
type* record_die_type(const die_record* die, type* made);

// Ada describes some types further by means of a second one.
void attach_descriptive_type(type* described, const die_record* die);

// A method of `owner` with the result and parameters of a function type.
type* method_type_from_function(type* owner, const type* function);

} // namespace kiv
