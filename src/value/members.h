// The members of structures, classes and namespaces, by number and by name.
#pragma once

#include "expr/opcodes.h"
#include "value/type.h"

#include <span>
#include <string>
#include <string_view>

namespace kiv {

struct value;

// By number.

// Field `fieldno` of the `aggregate` that lies `offset` bytes into the object.
value* value_primitive_field(value* object, int offset, int fieldno, type* aggregate);
value* value_field(value* object, int fieldno);

// Where base class `index` lies within the `derived` object that is at `position` in the buffer of `object`.
int base_class_offset(type* derived, int index, value* object, int position);

// The type of a bit-field's value: the member's own, unless that is longer than any bit-field can fill, when it is a
// copy as long as the bits need. A damaged type's length then costs nothing.
type* bitfield_value_type(const field& member);

// A bit-field of the `aggregate` at `offset` in the buffer of a fetched value, for printing.
value* value_field_bitfield(type* aggregate, int fieldno, int offset, const value* whole);

// Null when the program has no such object or function.
value* value_static_field(type* aggregate, int fieldno);

// `*object`, when given, becomes the object seen as a `class_type`.
value* value_method_field(value** object, const fn_field& method, type* class_type);

// By name, in an object.

// Null when there is none.
value* search_struct_field(std::string_view name, value* object, type* aggregate);
value* search_base_class(std::string_view name, value* object, type* aggregate);

// A data member or a method without overloads. `object` is replaced by the structure it leads to; `kind` is the
// word for what it should have been, such as "structure".
value* value_struct_elt(value*& object, std::string_view name, std::string_view kind);

// What to call for `name` with these arguments, the first being the object; no overload resolution takes place.
// Arguments are converted to references where the method asks for them.
struct callable_member {
    value* function = nullptr;
    bool is_static = false;
};
callable_member value_struct_method(value*& object, std::span<value*> arguments, std::string_view name,
                                    std::string_view kind);

// The overloads of a method in the nearest class that has some.
struct method_list {
    std::span<fn_field> overloads;
    type* class_type = nullptr;
    int offset = 0; // of that class in the object
};
method_list find_method_list(value* object, std::string_view name, int offset, type* aggregate);

// The function that one of those overloads is for this object, which is adjusted to suit it; null if it has no code.
value* method_function(value*& object, const fn_field& method, const method_list& from);

// Follows pointers and references until something else is reached.
value* dereference_fully(value* v);

// The name of a method group in source form: old compilers give operators encoded names.
std::string method_group_name(const fn_fieldlist& group);

// By name, in a type.

bool check_field(type* aggregate, std::string_view name);
bool check_destructor_name(std::string_view name, type* class_type);

// "scope::name" or "&scope::name"; null when a class has no such member. `expected` chooses among overloads.
value* value_aggregate_elt(type* scope, std::string_view name, type* expected, bool want_address, eval_mode mode);

} // namespace kiv
