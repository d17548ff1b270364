// Ada arrays whose bounds are known only at run time, which the compiler describes as descriptors (fat pointers,
// thin pointers and their bounds records), and bit-packed arrays, whose element size is in the type's name.
#pragma once

#include "common/basic_types.h"

#include <span>
#include <string_view>

namespace kiv {

struct type;
struct value;

// Classification. A null type answers false.
bool is_thin_pointer_type(type* t);
bool is_fat_pointer_type(type* t);
bool ada_is_simple_array_type(type* t);
bool ada_is_array_descriptor_type(type* t);
bool ada_is_bogus_array_descriptor(type* t);
bool ada_is_direct_array_type(type* t);
bool ada_is_packed_array_type(type* t);
bool ada_is_constrained_packed_array_type(type* t);
bool ada_is_unconstrained_packed_array_type(type* t);
bool ada_is_modular_type(type* t);

// Parallel types: the type named after T plus a suffix, or the one of that name.
type* ada_find_parallel_type(type* t, std::string_view suffix);
type* ada_find_parallel_type_with_name(type* t, std::string_view name);
void ada_fixup_array_indexes_type(type* index_description);

// Descriptors.
type* desc_base_type(type* t);
type* desc_bounds_type(type* t);
type* desc_data_target_type(type* t);
value* desc_bounds(value* descriptor);
value* desc_data(value* descriptor);
// Where the bound of a dimension lies in the bounds record; WHICH is 0 for the low and 1 for the high bound.
int desc_bound_bitpos(type* bounds, int dimension, int which);
int desc_bound_bitsize(type* bounds, int dimension, int which);

// Array attributes. WHICH is 0 for the low and 1 for the high bound.
int ada_array_arity(type* t);
type* ada_array_element_type(type* t, int dimensions);
type* ada_index_type(type* t, int dimension, std::string_view attribute);
longest ada_array_bound_from_type(type* t, int dimension, int which);
longest ada_array_bound(value* array, int dimension, int which);
wide_integer ada_array_length(value* array, int dimension);
type* ada_type_of_array(value* array, bool with_bounds);
value* empty_array(type* array_type, longest low);

// Conversions.
value* ada_coerce_to_simple_array_ptr(value* array);
value* ada_coerce_to_simple_array(value* array);
type* ada_coerce_to_simple_array_type(type* t);
value* ada_get_decoded_value(value* v);
type* ada_get_decoded_type(type* t);
value* ada_value_subscript(value* array, std::span<value* const> indices);
// Whether an index lies outside the bounds of one level of an array. An element there may be looked at, but it is
// another object's: nothing may be stored in it.
bool ada_index_is_outside(type* array, longest position);
value* ensure_lval(value* v);

// Packed arrays.
type* decode_constrained_packed_array_type(type* t);
long decode_packed_array_bitsize(type* t);
value* decode_constrained_packed_array(value* array);

// The field of BIT_SIZE bits that starts BIT_OFFSET bits into byte BYTE_OFFSET, as a value of the type. The source is
// the object when there is one, else the bytes.
value* ada_value_primitive_packed_val(value* object, std::span<const byte> bytes, longest byte_offset, int bit_offset,
                                      int bit_size, type* t);
value* ada_value_primitive_field(value* object, int byte_offset, int field_index, type* record);

} // namespace kiv
