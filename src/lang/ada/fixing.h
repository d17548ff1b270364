// Giving Ada types and values their real layout. The compiler describes records whose layout depends on
// discriminants, padded wrappers, run-time bounds and fixed-point scales by ordinary types plus parallel types and
// name suffixes; these functions read those encodings and make "fixed" types, whose every component has a static
// position and size.
#pragma once

#include "common/basic_types.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

struct type;
struct value;

// The contents of an object in the debugger, when there are any: a null span stands for none.
using object_contents = std::span<const byte>;

// Names.

// The type's name, or its tag name; empty for neither.
std::string_view ada_type_name(type* t);

// A decimal number at POSITION, with an optional trailing 'm' for a negative one; none when there are no digits.
struct scanned_number {
    longest number;
    std::size_t next; // the position after the number
};
std::optional<scanned_number> ada_scan_number(std::string_view text, std::size_t position);

bool ada_is_range_type_name(std::string_view name);

// Types.

// Typedefs and stubs resolved, except that a typedef of a fat pointer stays.
type* ada_check_typedef(type* t);

// A type found by name among the program's types, or null.
type* ada_find_any_type(std::string_view name);

bool ada_is_aligner_type(type* t);
type* ada_get_base_type(type* t);
type* ada_aligned_type(type* t);
// The offset of the aligned object within its aligner layers.
int ada_aligned_value_addr(type* t);

// Record components.

bool ada_is_variant_part(type* record, int index);
bool ada_is_wrapper_field(type* record, int index);
// The index of the record's first variant part, or -1.
int variant_field_index(type* record);
std::string ada_variant_discrim_name(type* variant_union);
type* ada_variant_discrim_type(type* variant_union, type* outer);
// The member of the variant part that the outer record's discriminant chooses, or -1.
int ada_which_variant_applies(type* variant_union, type* outer, object_contents outer_contents);

// The type of a named component, or null with NO_ERROR. BYTE_OFFSET, when given, grows by the component's offset.
type* ada_lookup_struct_elt_type(type* t, std::string_view name, bool ref_ok, bool no_error,
                                 int* byte_offset = nullptr);

struct found_field {
    type* field_type = nullptr;
    int byte_offset = 0;
    int bit_offset = 0;
    int bit_size = 0;
};
std::optional<found_field> find_struct_field(std::string_view name, type* record, int byte_offset,
                                             int* index = nullptr);

value* ada_search_struct_field(std::string_view name, value* object, int byte_offset, type* record);
// A component of a record, or of what a pointer or reference leads to; null with NO_ERROR.
value* ada_value_struct_elt(value* object, std::string_view name, bool no_error);

// Fixing.

type* to_static_fixed_type(type* t);
// The type without its padding wrappers, in its static fixed form.
type* static_unwrap_type(type* t);
type* ada_to_fixed_type(type* t, object_contents contents, core_addr address, value* dval, bool check_tag);
type* to_fixed_range_type(type* raw, value* dval);
type* to_fixed_variant_branch_type(type* variant, object_contents contents, core_addr address, value* dval);
type* to_fixed_array_type(type* t, value* dval);
type* empty_record(type* template_type);

value* unwrap_value(value* v);
// The value with the type that the program gives the object, for one whose shape the program decides.
value* with_shape_of_object(value* v);
value* coerce_unspec_val_to_type(value* v, type* t);
value* ada_coerce_ref(value* v);
value* ada_value_ind(value* v);

// A variable of the program that holds an integer; none when there is not exactly one.
std::optional<longest> get_int_var_value(std::string_view name);

// Fixed point.

bool ada_is_fixed_point_type(type* t);
double ada_delta(type* t);
double ada_fixed_to_float(type* t, longest number);
longest ada_float_to_fixed(type* t, double number);

} // namespace kiv
