// Bounds, lengths and data locations that the running program decides, and the types that they give one object.
#include "dwarf/dynamic_types.h"

#include "common/errors.h"
#include "dwarf/attribute.h"
#include "dwarf/die.h"
#include "dwarf/location.h"
#include "dwarf/per_objfile.h"
#include "dwarf/types.h"
#include "dwarf/unit.h"
#include "symtab/objfile.h"
#include "target/memory.h"
#include "utility/dwarf_constants.h"
#include "value/builtin_types.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace kiv {
namespace {

using property_form = dwarf_dynamic_property::form;

// A constant needs nothing of the program; an expression is run as `expression_form` says; a reference names the
// variable that holds the property.
dwarf_dynamic_property read_property(const die_record* die, dwarf_attribute name, property_form expression_form)
{
    const attribute* found = die_find_attribute(die, name);
    if (!found || !(found->is_block() || found->is_reference()))
        return {};
    dwarf_loaded_unit& unit = *die->unit;
    if (found->is_block())
        return {.how = expression_form,
                .expression = found->block(),
                .number_type = objfile_builtin_types(unit.file()).objfile_int,
                .address_size = unit.header.address_size,
                .unit = &unit.per_cu};

    const die_record* variable = follow_die_reference(die, *found);
    if (!variable)
        return {};
    if (const attribute* value = die_find_attribute(variable, DW_AT_const_value); value && !value->is_block())
        return {.how = property_form::constant, .constant = value->constant_or(0)};
    const attribute* location = die_find_attribute(variable, DW_AT_location);
    const attribute* declared = die_find_attribute(variable, DW_AT_type);
    if (!location || !location->is_block() || !declared)
        return {};
    type* held = lookup_die_type(variable, *declared);
    if (!held || !is_integral_type(check_typedef(held)))
        return {};
    return {.how = property_form::location,
            .expression = location->block(),
            .number_type = held,
            .address_size = variable->unit->header.address_size,
            .unit = &variable->unit->per_cu};
}

dwarf_dynamic_shape& shape_of(const die_record* die, const type* made)
{
    return die->unit->dwarf.dynamic_shapes[made];
}

longest evaluate(const dwarf_dynamic_property& property, frame_record* frame, core_addr object_address)
{
    switch (property.how) {
    case property_form::absent: break;
    case property_form::constant: return property.constant;
    case property_form::number: {
        const ulongest number = dwarf_evaluate_number(frame, property.expression, *property.unit, object_address);
        const unsigned bits = property.address_size * 8;
        if (bits == 0 || bits >= 64)
            return static_cast<longest>(number);
        const ulongest sign = ulongest{1} << (bits - 1);
        return static_cast<longest>(((number & ((sign << 1) - 1)) ^ sign) - sign);
    }
    case property_form::location: {
        const core_addr place = dwarf_evaluate_number(frame, property.expression, *property.unit, object_address);
        return value_as_long(value_at(property.number_type, place));
    }
    }
    KIV_INTERNAL_ERROR("a dynamic property that is absent was evaluated");
}

// One dimension as the program has it: how many elements, and how far apart.
struct dimension {
    longest count;
    longest stride;  // in bytes
    longest natural; // the length of one element
};

// Gives a type, and each of the arrays inside it, the bounds that hold for the object at `object_address`.
class dynamic_resolver {
public:
    dynamic_resolver(const dwarf2_per_objfile& dwarf, frame_record* frame, core_addr object_address)
        : dwarf_(dwarf), frame_(frame), object_address_(object_address)
    {
    }

    type* resolve(type* declared)
    {
        type* resolved = check_typedef(declared);
        if (resolved->code() != TYPE_CODE_ARRAY && resolved->code() != TYPE_CODE_STRING)
            return declared;
        type* range = resolved->index_type();
        const std::size_t level = dimensions_.size();
        dimensions_.push_back({});
        type* element = resolve(resolved->target_type());
        type* fixed_range = resolve_range(range);
        const dwarf_dynamic_shape* shape = shape_for(range);

        dimension& here = dimensions_[level];
        here.natural = check_typedef(element)->length;
        here.stride = here.natural;
        if (shape && shape->byte_stride)
            if (const longest stride = evaluate(shape->byte_stride, frame_, object_address_); stride != 0)
                here.stride = stride;
        longest low = 0, high = -1;
        if (const range_bounds* bounds = check_typedef(fixed_range)->bounds()) {
            low = bounds->low;
            high = bounds->high;
        }
        here.count = static_cast<longest>(
            std::clamp<wide_integer>(bounds_count({low, high}), 0, std::numeric_limits<longest>::max()));

        if (element == resolved->target_type() && fixed_range == range)
            return declared;
        type* made = resolved->code() == TYPE_CODE_ARRAY ? create_array_type(nullptr, element, fixed_range)
                                                         : create_string_type(nullptr, element, fixed_range);
        made->main_type->name = resolved->name();
        return made;
    }

    // Where the elements begin: the object itself, unless its type says otherwise.
    core_addr data_address(type* declared) const
    {
        const dwarf_dynamic_shape* shape = shape_for(check_typedef(declared));
        if (!shape || !shape->data_location)
            return object_address_;
        return static_cast<core_addr>(evaluate(shape->data_location, frame_, object_address_));
    }

    bool is_contiguous() const
    {
        return std::ranges::all_of(dimensions_, [](const dimension& d) { return d.stride == d.natural; });
    }

    // The bytes that the elements take, or none when the bounds describe more than an address space holds.
    std::optional<ulongest> extent() const
    {
        if (dimensions_.empty())
            return 0;
        ulongest total = static_cast<ulongest>(std::max<longest>(dimensions_.back().natural, 0));
        for (const dimension& d : dimensions_) {
            const auto count = static_cast<ulongest>(d.count);
            if (count != 0 && total > UINT32_MAX / count)
                return std::nullopt;
            total *= count;
        }
        return total;
    }

    // The address of the last byte of the last element.
    core_addr last_byte(core_addr data) const
    {
        core_addr last = data;
        for (const dimension& d : dimensions_)
            last += static_cast<core_addr>((d.count - 1) * d.stride);
        return last + static_cast<core_addr>(dimensions_.back().natural - 1);
    }

    // The elements of an array whose elements are not side by side, copied so that they are.
    std::vector<byte> gather(core_addr data, std::uint32_t length) const
    {
        std::vector<byte> bytes(length);
        gather_level(0, data, bytes);
        return bytes;
    }

private:
    const dwarf_dynamic_shape* shape_for(const type* t) const
    {
        const auto found = dwarf_.dynamic_shapes.find(t);
        return found == dwarf_.dynamic_shapes.end() ? nullptr : &found->second;
    }

    type* resolve_range(type* range)
    {
        const dwarf_dynamic_shape* shape = shape_for(range);
        if (!shape || !(shape->low || shape->high || shape->count))
            return range;
        const range_bounds* bounds = range->bounds();
        const longest low = shape->low ? evaluate(shape->low, frame_, object_address_) : bounds->low;
        longest high = shape->high ? evaluate(shape->high, frame_, object_address_) : bounds->high;
        if (shape->count)
            high = static_cast<longest>(static_cast<ulongest>(low) +
                                        static_cast<ulongest>(evaluate(shape->count, frame_, object_address_)) - 1);
        return create_range_type(nullptr, range->target_type(), low, high);
    }

    void gather_level(std::size_t level, core_addr from, std::span<byte> to) const
    {
        check_quit();
        if (level == dimensions_.size() || to.empty()) {
            read_memory(from, to);
            return;
        }
        const dimension& here = dimensions_[level];
        const auto natural = static_cast<std::size_t>(here.natural);
        for (longest i = 0; i < here.count && natural != 0 && static_cast<std::size_t>(i + 1) * natural <= to.size();
             ++i)
            gather_level(level + 1, from + static_cast<core_addr>(i * here.stride), to.subspan(i * natural, natural));
    }

    const dwarf2_per_objfile& dwarf_;
    frame_record* frame_;
    core_addr object_address_;
    std::vector<dimension> dimensions_; // the outermost first
};

// An array that is not allocated, or a pointer to one that points nowhere, has no elements; the bounds that its
// descriptor holds mean nothing then.
type* empty_if_absent(const dwarf2_per_objfile& dwarf, type* declared, frame_record* frame, core_addr object)
{
    type* array = check_typedef(declared);
    const auto found = dwarf.dynamic_shapes.find(array);
    if (array->code() != TYPE_CODE_ARRAY || found == dwarf.dynamic_shapes.end())
        return nullptr;
    const dwarf_dynamic_shape& shape = found->second;
    const bool absent = (shape.allocated && evaluate(shape.allocated, frame, object) == 0) ||
                        (shape.associated && evaluate(shape.associated, frame, object) == 0);
    if (!absent)
        return nullptr;
    type* range = array->index_type();
    return create_array_type(nullptr, array->target_type(), create_range_type(nullptr, range->target_type(), 1, 0));
}

} // namespace

void note_dynamic_range(const die_record* subrange, type* range)
{
    dwarf_dynamic_shape shape{
        .low = read_property(subrange, DW_AT_lower_bound, property_form::number),
        .high = read_property(subrange, DW_AT_upper_bound, property_form::number),
        .count = die_find_attribute(subrange, DW_AT_upper_bound)
                     ? dwarf_dynamic_property{}
                     : read_property(subrange, DW_AT_count, property_form::number),
        .byte_stride = read_property(subrange, DW_AT_byte_stride, property_form::number),
    };
    if (shape.low || shape.high || shape.count || shape.byte_stride)
        shape_of(subrange, range) = shape;
}

void note_dynamic_data_location(const die_record* array, type* made)
{
    if (dwarf_dynamic_property place = read_property(array, DW_AT_data_location, property_form::number))
        shape_of(array, made).data_location = place;
    if (dwarf_dynamic_property allocated = read_property(array, DW_AT_allocated, property_form::number))
        shape_of(array, made).allocated = allocated;
    if (dwarf_dynamic_property associated = read_property(array, DW_AT_associated, property_form::number))
        shape_of(array, made).associated = associated;
}

void note_dynamic_string_length(const die_record* string, type* range)
{
    if (dwarf_dynamic_property length = read_property(string, DW_AT_string_length, property_form::location))
        shape_of(string, range).high = length;
}

value* resolve_dynamic_value(value* v, frame_record* frame)
{
    if (value_lval_const(v) != lval_memory || value_lazy(v) == false)
        return v;
    type* declared = value_type(v);
    const objfile* file = check_typedef(declared)->owning_objfile();
    const dwarf2_per_objfile* dwarf = file ? find_dwarf2_per_objfile(file) : nullptr;
    if (!dwarf || dwarf->dynamic_shapes.empty())
        return v;

    if (type* empty = empty_if_absent(*dwarf, declared, frame, value_address(v)))
        return value_at_lazy(empty, 0);

    dynamic_resolver resolver(*dwarf, frame, value_address(v));
    type* resolved = resolver.resolve(declared);
    const core_addr data = resolver.data_address(declared);
    if (resolved == declared && data == value_address(v))
        return v;
    // Bounds read from memory that the program has not yet set can be anything: before room is made for such an
    // array, its last byte must be there.
    const std::optional<ulongest> size = resolver.extent();
    if (!size)
        throw_formatted_error("The bounds that the program gives describe more memory than there is");
    if (*size != 0) {
        byte probe[1];
        read_memory(resolver.last_byte(data), probe);
    }
    if (resolver.is_contiguous())
        return value_at_lazy(resolved, data);
    return value_from_bytes(resolved, resolver.gather(data, check_typedef(resolved)->length));
}

} // namespace kiv
