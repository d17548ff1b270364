// Arrays, strings, sets and complex numbers: literals, subscripts, slices and concatenation.
#pragma once

#include "utility/function_ref.h"
#include "value/type.h"
#include "value/value.h"

#include <span>

namespace kiv {

value* value_array(int low, int high, std::span<value* const> elements);

// An array, or a string, of `character` holding the bytes and indexed from the language's lower bound.
value* value_cstring(std::span<const byte> bytes, type* character);
value* value_string(std::span<const byte> bytes, type* character);
value* value_bitstring(std::span<const byte> bytes, int bit_count, type* index);
value* value_literal_complex(value* real, value* imaginary, type* complex);

// A vector whose lanes are what `lane` gives for each index.
value* make_vector_value(type* vector, function_ref<value*(longest index)> lane);
discrete_bounds vector_bounds(type* vector);

value* value_subscript(value* array, longest index);

// The element as a component of the array's own contents, whether or not the array is in memory.
value* value_subscript_element(value* array, longest index, longest low);
value* value_bitstring_subscript(type* result, value* bitstring, longest index);
value* value_slice(value* array, int low, int length);
value* value_concatenate(value* a, value* b);

bool value_in_set(value* element, value* set);

enum class set_member { no_bounds = -2, out_of_range = -1, absent = 0, present = 1 };
set_member value_set_member_bit(type* set, std::span<const byte> bytes, longest index);

// The mask, within its byte, of bit `number` of a set or bit string of that type.
byte set_bit_mask(const type* set, ulongest number);

} // namespace kiv
