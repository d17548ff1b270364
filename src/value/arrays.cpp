// Arrays, strings, sets and complex numbers: literals, subscripts, slices and concatenation.

#include "value/arrays.h"

#include "arch/kivarch.h"
#include "common/errors.h"
#include "lang/language.h"
#include "value/arithmetic.h"
#include "value/cast.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kiv {

namespace {

bool is_array_or_string(const type* t)
{
    return t->code() == TYPE_CODE_ARRAY || t->code() == TYPE_CODE_STRING;
}

bool is_text(const type* t)
{
    return t->code() == TYPE_CODE_STRING || t->code() == TYPE_CODE_CHAR;
}

bool is_bits(const type* t)
{
    return t->code() == TYPE_CODE_BITSTRING || t->code() == TYPE_CODE_BOOL;
}

std::optional<discrete_bounds> index_bounds(type* t)
{
    return t->index_type() ? get_discrete_bounds(t->index_type()) : std::nullopt;
}

type* bitstring_type(type* range)
{
    type* t = create_set_type(nullptr, range);
    t->main_type->code = TYPE_CODE_BITSTRING;
    return t;
}

// The part of an array that starts `offset` bytes into it. It stays unread if the array is.
value* array_part(value* array, type* part_type, int offset)
{
    offset += value_embedded_offset(array);
    value* part;
    if (value_lazy(array) && value_lval_const(array) == lval_memory) {
        part = allocate_value_lazy(part_type);
    } else {
        part = allocate_value(part_type);
        value_contents_copy(part, 0, array, offset, part_type->length);
    }
    set_value_component_location(part, array);
    set_value_offset(part, value_offset(array) + offset);
    return part;
}

value* slice_bitstring(value* bits, type* range, int low, int length)
{
    type* whole = check_typedef(value_type(bits));
    value* slice = allocate_value(bitstring_type(range));
    for (int i = 0; i < length; ++i) {
        set_member bit = value_set_member_bit(whole, value_contents(bits), low + i);
        if (bit < set_member::absent)
            throw_formatted_error("internal error accessing bitstring");
        if (bit == set_member::present)
            value_contents_raw(slice)[i / 8] |= set_bit_mask(whole, i);
    }
    return slice;
}

type* character_type_of(type* text)
{
    return text->code() == TYPE_CODE_STRING ? text->target_type() : text;
}

value* repeat_text(int count, value* text)
{
    type* t = check_typedef(value_type(text));
    if (is_bits(t))
        throw_formatted_error("unimplemented support for bitstring/boolean repeats");
    if (!is_text(t))
        throw_formatted_error("can't repeat values of that type");

    std::span<const byte> once = value_contents(text);
    std::vector<byte> bytes;
    int length = longest_to_int(longest{count} * t->length);
    while (std::ssize(bytes) < length)
        bytes.insert(bytes.end(), once.begin(), once.end());
    return value_string(bytes, character_type_of(t));
}

value* text_value(std::span<const byte> bytes, type* character, type* (*make_type)(type*, longest, longest))
{
    longest low = current_language->la_string_lower_bound;
    longest count = bytes.size() / std::max<std::size_t>(check_typedef(character)->length, 1);
    return value_from_bytes(make_type(character, low, low + count - 1), bytes);
}

} // namespace

value* value_array(int low, int high, std::span<value* const> elements)
{
    if (high < low)
        throw_formatted_error("bad array bounds (%d, %d)", low, high);
    type* element_type = value_enclosing_type(elements[0]);
    for (value* element : elements)
        if (value_enclosing_type(element)->length != element_type->length)
            throw_formatted_error("array elements must all be the same size");

    longest_to_int(std::ssize(elements) * element_type->length);
    value* array = allocate_value(lookup_array_range_type(element_type, low, high));
    for (std::size_t i = 0; i < elements.size(); ++i)
        value_contents_copy(array, i * element_type->length, elements[i], 0, element_type->length);
    return array;
}

value* value_cstring(std::span<const byte> bytes, type* character)
{
    return text_value(bytes, character, lookup_array_range_type);
}

value* value_string(std::span<const byte> bytes, type* character)
{
    return text_value(bytes, character, lookup_string_range_type);
}

value* value_bitstring(std::span<const byte> bytes, int bit_count, type* index)
{
    return value_from_bytes(bitstring_type(create_range_type(nullptr, index, 0, bit_count - 1)), bytes);
}

value* value_literal_complex(value* real, value* imaginary, type* complex)
{
    type* component = check_typedef(check_typedef(complex)->target_type());
    value* number = allocate_value(complex);
    value_contents_copy(number, 0, value_cast(component, real), 0, component->length);
    value_contents_copy(number, component->length, value_cast(component, imaginary), 0, component->length);
    return number;
}

discrete_bounds vector_bounds(type* vector)
{
    std::optional<discrete_bounds> bounds = get_array_bounds(check_typedef(vector));
    if (!bounds)
        throw_formatted_error("Could not determine the vector bounds");
    return *bounds;
}

value* make_vector_value(type* vector, function_ref<value*(longest index)> lane)
{
    discrete_bounds bounds = vector_bounds(vector);
    std::uint32_t lane_length = check_typedef(check_typedef(vector)->target_type())->length;
    value* result = allocate_value(vector);
    scoped_value_mark temporaries;
    for (longest index = bounds.low; index <= bounds.high; ++index)
        value_contents_copy(result, (index - bounds.low) * lane_length, lane(index), 0, lane_length);
    return result;
}

value* value_subscript(value* array, longest index)
{
    array = coerce_ref(array);
    type* t = check_typedef(value_type(array));
    bool c_style = current_language->la_c_style_arrays;
    if (is_array_or_string(t)) {
        discrete_bounds bounds = index_bounds(t).value_or(discrete_bounds{});
        if (value_lval_const(array) != lval_memory || (!c_style && index >= bounds.low && index <= bounds.high))
            return value_subscript_element(array, index, bounds.low);
        if (!c_style && bounds.high >= 0)
            report_warning("array or string index out of range");
        index = static_cast<longest>(static_cast<ulongest>(index) - bounds.low);
        array = value_coerce_array(array);
    } else if (!c_style) {
        throw_formatted_error("not an array or string");
    }
    return value_ind(value_element_pointer(array, index));
}

value* value_subscript_element(value* array, longest index, longest low)
{
    type* t = check_typedef(value_type(array));
    type* element = check_typedef(t->target_type());
    longest position = longest_to_int(static_cast<longest>(static_cast<ulongest>(index) - low));
    longest offset = position * element->length;
    // An array too long for its length to say still knows its last element from its bounds.
    const bool beyond =
        t->has(TYPE_FLAG_OVERSIZED) ? index > index_bounds(t).value_or(discrete_bounds{}).high : offset >= t->length;
    if (index < low || (!array_upper_bound_is_undefined(t) && beyond))
        throw_formatted_error("no such vector element");
    return array_part(array, element, longest_to_int(offset));
}

value* value_bitstring_subscript(type* result, value* bitstring, longest index)
{
    type* t = check_typedef(value_type(bitstring));
    KIV_ASSERT(t->code() == TYPE_CODE_BITSTRING);
    set_member bit = value_set_member_bit(t, value_contents(bitstring), index);
    if (bit < set_member::absent)
        throw_formatted_error("bitstring index out of range");

    longest position = index - index_bounds(t)->low;
    value* element = value_from_longest(result, bit == set_member::present);
    set_value_component_location(element, bitstring);
    set_value_bitpos(element, position % 8);
    set_value_bitsize(element, 1);
    set_value_offset(element, value_offset(bitstring) + position / 8);
    return element;
}

value* value_slice(value* array, int low, int length)
{
    type* t = check_typedef(value_type(array));
    if (!is_array_or_string(t) && t->code() != TYPE_CODE_BITSTRING)
        throw_formatted_error("cannot take slice of non-array");
    std::optional<discrete_bounds> bounds = index_bounds(t);
    if (!bounds)
        throw_formatted_error("slice from bad array or bitstring");
    longest high = longest{low} + length - 1;
    if (low < bounds->low || length < 0 || high > bounds->high)
        throw_formatted_error("slice out of range");

    type* index = t->index_type();
    type* range = create_range_type(nullptr, index->target_type() ? index->target_type() : index, low, high);
    if (t->code() == TYPE_CODE_BITSTRING)
        return slice_bitstring(array, range, low, length);
    type* slice = create_array_type(nullptr, t->target_type(), range);
    slice->main_type->code = t->code();
    return array_part(array, slice, longest_to_int((low - bounds->low) * check_typedef(t->target_type())->length));
}

value* value_concatenate(value* a, value* b)
{
    type* first = check_typedef(value_type(a));
    type* second = check_typedef(value_type(b));
    if (first->code() == TYPE_CODE_INT)
        return repeat_text(longest_to_int(value_as_long(a)), b);
    if (second->code() == TYPE_CODE_INT)
        return repeat_text(longest_to_int(value_as_long(b)), a);

    if (is_bits(first) && is_bits(second))
        throw_formatted_error("unimplemented support for bitstring/boolean concatenation.");
    if (is_bits(first))
        throw_formatted_error("Bitstrings or booleans can only be concatenated with other bitstrings or booleans.");
    if (!is_text(first))
        throw_formatted_error("illegal operands for concatenation.");
    if (!is_text(second))
        throw_formatted_error("Strings can only be concatenated with other strings.");

    std::vector<byte> bytes;
    for (std::span<const byte> part : {value_contents(a), value_contents(b)})
        bytes.insert(bytes.end(), part.begin(), part.end());
    return value_string(bytes, character_type_of(first));
}

byte set_bit_mask(const type* set, ulongest number)
{
    return kivarch_bits_big_endian(get_type_arch(set)) ? 0x80 >> number % 8 : 1 << number % 8;
}

set_member value_set_member_bit(type* set, std::span<const byte> bytes, longest index)
{
    std::optional<discrete_bounds> bounds = index_bounds(set);
    if (!bounds)
        return set_member::no_bounds;
    if (index < bounds->low || index > bounds->high)
        return set_member::out_of_range;
    ulongest number = static_cast<ulongest>(index) - bounds->low;
    return contents_part(bytes, number / 8, 1)[0] & set_bit_mask(set, number) ? set_member::present
                                                                              : set_member::absent;
}

bool value_in_set(value* element, value* set)
{
    type* set_type = check_typedef(value_type(set));
    type* element_type = check_typedef(value_type(element));
    if (element_type->code() == TYPE_CODE_RANGE)
        element_type = element_type->target_type();
    if (set_type->code() != TYPE_CODE_SET)
        throw_formatted_error("Second argument of 'IN' has wrong type");
    type_code code = element_type->code();
    if (code != TYPE_CODE_INT && code != TYPE_CODE_CHAR && code != TYPE_CODE_ENUM && code != TYPE_CODE_BOOL)
        throw_formatted_error("First argument of 'IN' has wrong type");

    set_member bit = value_set_member_bit(set_type, value_contents(set), value_as_long(element));
    if (bit < set_member::absent)
        throw_formatted_error("First argument of 'IN' not in range");
    return bit == set_member::present;
}

} // namespace kiv
