// Bounds, lengths and data locations that the running program decides, and the types that they give one object.
#include "dwarf/dynamic_types.h"

#include "common/errors.h"
#include "common/stack_guard.h"
#include "dwarf/attribute.h"
#include "dwarf/die.h"
#include "dwarf/location.h"
#include "dwarf/names.h"
#include "dwarf/operations.h"
#include "dwarf/per_objfile.h"
#include "dwarf/simple_location.h"
#include "dwarf/types.h"
#include "dwarf/unit.h"
#include "frame/frame.h"
#include "symtab/objfile.h"
#include "target/memory.h"
#include "utility/byte_cursor.h"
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

// A member whose place is worked out from that of its record, as one that follows a member of a length that the
// object decides: the plain offsets that a simple location gives are read with the layout.
bool uses_object_address(std::span<const byte> expression, const dwarf_loaded_unit& unit)
{
    // Decodes operation by operation, since an operand may hold a byte equal to the opcode looked
    // for. An expression that cannot be decoded to that point counts as one that does not use the
    // object's address.
    byte_cursor in = unit_expression_cursor(unit, expression);
    while (!in.at_end()) {
        const std::optional<dwarf_operation> operation = try_read_dwarf_operation(in);
        if (!operation)
            return false;
        if (operation->code == DW_OP_push_object_address)
            return true;
    }
    return false;
}

// A discriminant: a member of the record at a place of its own, that holds an integer.
dwarf_dynamic_property read_member_property(const die_record* member)
{
    // The place must be a constant because evaluate adds it to the address of the record: with 8
    // here and a record at 0x1000, the number is read at 0x1008.
    const attribute* declared = die_find_attribute(member, DW_AT_type);
    const attribute* location = die_find_attribute(member, DW_AT_data_member_location);
    if (!declared || !location || !location->is_constant())
        return {};
    // The type has to be an integer of some length, as evaluate reads the number from memory with
    // it.
    type* held = lookup_die_type(member, *declared);
    if (!held || !is_integral_type(check_typedef(held)) || check_typedef(held)->length == 0)
        return {};
    return {.how = property_form::member,
            .number_type = held,
            .constant = location->constant_or(0),
            .member_name = die_name(member)};
}

// A constant needs nothing of the program; an expression is run as `expression_form` says; a reference names the
// variable, or the member of the record, that holds the property.
dwarf_dynamic_property read_property(const die_record* die, dwarf_attribute name, property_form expression_form)
{
    // An attribute that holds a plain constant gives an absent property too. That is no loss for a
    // bound, as resolve_range falls back on the bounds that the range itself has.
    const attribute* found = die_find_attribute(die, name);
    if (!found || !(found->is_block() || found->is_reference()))
        return {};
    dwarf_loaded_unit& unit = *die->unit;
    // What the fields are for depends on the form: evaluate uses `address_size` to extend the sign
    // of a number, and `number_type` to read what lies at the address that a location gives.
    if (found->is_block())
        return {.how = expression_form,
                .expression = found->block(),
                .number_type = objfile_builtin_types(unit.file()).objfile_int,
                .address_size = unit.header.address_size,
                .unit = &unit.per_cu};

    const die_record* variable = follow_die_reference(die, *found);
    if (!variable)
        return {};
    if (variable->tag == DW_TAG_member)
        return read_member_property(variable);
    // A variable with a constant value needs no place in memory, so this comes before the search
    // for a location, which would give up on it.
    if (const attribute* value = die_find_attribute(variable, DW_AT_const_value); value && !value->is_block())
        return {.how = property_form::constant, .constant = value->constant_or(0)};
    const attribute* location = die_find_attribute(variable, DW_AT_location);
    const attribute* declared = die_find_attribute(variable, DW_AT_type);
    if (!location || !location->is_block() || !declared)
        return {};
    type* held = lookup_die_type(variable, *declared);
    if (!held || !is_integral_type(check_typedef(held)))
        return {};
    // The expression belongs to the unit of the variable, which the reference may have found
    // outside the unit of `die`; address size and unit are therefore taken from the variable.
    return {.how = property_form::location,
            .expression = location->block(),
            .number_type = held,
            .address_size = variable->unit->header.address_size,
            .unit = &variable->unit->per_cu};
}

// Makes an entry when there is none. Call it only with something to store: is_dynamic_type takes
// the mere presence of an entry for a range or array as a sign that it is dynamic. The key is the
// main type, so types that share one share the shape.
dwarf_dynamic_shape& shape_of(const die_record* die, const type* made)
{
    return die->unit->dwarf.dynamic_shapes[made->main_type];
}

// The reader's record of the object file that holds the type, when the program shapes any of its types.
const dwarf2_per_objfile* shaping_file(type* t)
{
    // A type that no object file owns, or whose file has no shapes noted, gives null, which lets
    // callers stop before any search by type.
    const objfile* file = check_typedef(t)->owning_objfile();
    const dwarf2_per_objfile* dwarf = file ? find_dwarf2_per_objfile(file) : nullptr;
    return dwarf && !dwarf->dynamic_shapes.empty() ? dwarf : nullptr;
}

// Searches without adding an entry, unlike shape_of, so that asking about a type cannot make it
// look dynamic.
const dwarf_dynamic_shape* find_shape(const dwarf2_per_objfile& dwarf, const type* t)
{
    const auto found = dwarf.dynamic_shapes.find(t->main_type);
    return found == dwarf.dynamic_shapes.end() ? nullptr : &found->second;
}

// Where the object is, and the record that holds it when it is a member of one.
struct object_place {
    core_addr address;
    // Empty for an object that stands alone; a property of the member form then ends in an error
    // in evaluate.
    std::optional<core_addr> record;
};

// Callers test that a property is present before they come here, since an absent one is an
// internal error. `with_object_pushed` matters to the number form alone.
longest evaluate(const dwarf_dynamic_property& property, frame_record* frame, object_place object,
                 bool with_object_pushed = false)
{
    const core_addr object_address = object.address;
    switch (property.how) {
    case property_form::absent: break;
    case property_form::constant: return property.constant;
    case property_form::member:
        if (!object.record)
            throw_formatted_error("A bound or length that a member of a record holds is read only within the record");
        return value_as_long(
            value_at(property.number_type, *object.record + static_cast<core_addr>(property.constant)));
    case property_form::number: {
        const ulongest number =
            dwarf_evaluate_number(frame, property.expression, *property.unit, object_address, with_object_pushed);
        // The evaluated number is unsigned and as wide as an address of the program, so its sign
        // is extended by hand. With 4 bytes, `sign` is 0x80000000, and 0xffffffff becomes
        // 0x7fffffff after the exclusive or, then -1 after the subtraction. At 64 bits the cast
        // alone does this, and the shift would be out of range.
        const unsigned bits = property.address_size * 8;
        if (bits == 0 || bits >= 64)
            return static_cast<longest>(number);
        const ulongest sign = ulongest{1} << (bits - 1);
        return static_cast<longest>(((number & ((sign << 1) - 1)) ^ sign) - sign);
    }
    case property_form::location: {
        // Here the expression gives the address of the number, not the number itself, which is
        // then read with its own type and so with its own size and sign.
        const core_addr place = dwarf_evaluate_number(frame, property.expression, *property.unit, object_address);
        return value_as_long(value_at(property.number_type, place));
    }
    }
    KIV_INTERNAL_ERROR("a dynamic property that is absent was evaluated");
}

// One dimension as the program has it: how many elements, and how far apart.
struct dimension {
    // Kept from going below 0 by resolve, so that an empty dimension multiplies the extent to 0.
    longest count;
    longest stride;  // in bytes
    longest natural; // the length of one element
};

// Gives a type, and each of the arrays inside it, the bounds that hold for the object at `object_address`.
class dynamic_resolver {
public:
    // One resolver serves one object: resolve fills `dimensions_` or `record_length_`, and the
    // questions about extent, last byte and contiguity are answered from these afterwards.
    dynamic_resolver(const dwarf2_per_objfile& dwarf, frame_record* frame, object_place object)
        : dwarf_(dwarf), frame_(frame), object_(object)
    {
    }

    type* resolve(type* declared)
    {
        type* resolved = check_typedef(declared);
        // A record is resolved only when it is the outermost type. As the element of an array it
        // comes back as declared, since a single element type has to serve all the elements.
        if (resolved->code() == TYPE_CODE_STRUCT && dimensions_.empty())
            return resolve_record(declared);
        if (resolved->code() != TYPE_CODE_ARRAY && resolved->code() != TYPE_CODE_STRING)
            return declared;
        type* range = resolved->index_type();
        // The slot is taken before the recursion, which puts the outer dimension ahead of the
        // inner ones. It is remembered by index, because the inner calls push more slots and may
        // move the vector's storage.
        const std::size_t level = dimensions_.size();
        dimensions_.push_back({});
        type* element = resolve(resolved->target_type());
        type* fixed_range = resolve_range(range);
        const dwarf_dynamic_shape* shape = shape_for(range);

        dimension& here = dimensions_[level];
        // The length is that of the element after resolving. For 3 rows of 4 integers of 4 bytes,
        // the outer dimension has a natural length of 16 and the inner one of 4.
        here.natural = check_typedef(element)->length;
        here.stride = here.natural;
        // A stride of 0 is passed over, which leaves the elements side by side.
        if (shape && shape->byte_stride)
            if (const longest stride = evaluate(shape->byte_stride, frame_, object_); stride != 0)
                here.stride = stride;
        // These starting values describe an empty range, and they stand when the range has no
        // bounds.
        longest low = 0, high = -1;
        if (const range_bounds* bounds = check_typedef(fixed_range)->bounds()) {
            low = bounds->low;
            high = bounds->high;
        }
        // Counted in a wider integer, as bounds from the program can be so far apart that the
        // count does not fit a longest. A high bound below the low one gives 0 and not a negative
        // count.
        here.count = static_cast<longest>(
            std::clamp<wide_integer>(bounds_count({low, high}), 0, std::numeric_limits<longest>::max()));

        // Handing back the same pointer tells the caller that nothing changed;
        // resolve_dynamic_value compares it with the declared type. It also keeps a typedef that
        // `declared` may be.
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
        // Needs the declared type and not the resolved one, since the shape is filed under the
        // main type that was noted when the DIE was read.
        const dwarf_dynamic_shape* shape = shape_for(check_typedef(declared));
        if (!shape || !shape->data_location)
            return object_.address;
        return static_cast<core_addr>(evaluate(shape->data_location, frame_, object_));
    }

    bool is_contiguous() const
    {
        // With no dimensions, as for a record, this is true.
        return std::ranges::all_of(dimensions_, [](const dimension& d) { return d.stride == d.natural; });
    }

    // The bytes that the elements take, or none when the bounds describe more than an address space holds.
    std::optional<ulongest> extent() const
    {
        if (record_length_)
            return record_length_;
        if (dimensions_.empty())
            return 0;
        // Begins with the length of the innermost element and multiplies by each count: 4 bytes
        // with counts 3 and 5 give 60.
        ulongest total = static_cast<ulongest>(std::max<longest>(dimensions_.back().natural, 0));
        for (const dimension& d : dimensions_) {
            const auto count = static_cast<ulongest>(d.count);
            // Dividing first finds the overflow before it happens. For elements of 1 byte and
            // counts of 65536 twice, the second round compares 65536 with 65535 and gives none.
            // The limit is also what the 32-bit length of a type can hold.
            if (count != 0 && total > UINT32_MAX / count)
                return std::nullopt;
            total *= count;
        }
        return total;
    }

    // The address of the last byte of the last element.
    core_addr last_byte(core_addr data) const
    {
        if (record_length_)
            return data + static_cast<core_addr>(*record_length_ - 1);
        // Needs a count of at least 1 in each dimension, which a nonzero extent ensures. For 2
        // rows of 3 integers of 4 bytes, the strides 12 and 4 add 12 and 8, and the last element
        // adds 3, which leads to byte 23.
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
    const dwarf_dynamic_shape* shape_for(const type* t) const { return find_shape(dwarf_, t); }

    // A copy of the record with the places, types and length that hold for this object. Its members are resolved
    // each on its own, with this record at hand for the bounds that its discriminants give.
    type* resolve_record(type* declared)
    {
        type* record = check_typedef(declared);
        const dwarf_dynamic_shape* shape = shape_for(record);
        // A shape that holds just a length, as one with a variant part does, has `is_record` unset
        // and is left as declared.
        if (!shape || !shape->is_record)
            return declared;
        const core_addr at = object_.address;
        const std::span<const field> declared_fields = record->fields();
        std::vector<field> members(declared_fields.begin(), declared_fields.end());
        ulongest end = 0;
        // The expression gives an address, from which that of the record is taken: 0x1010 in a
        // record at 0x1000 is offset 16, or bit 128. The check below keeps the offset times 8
        // within an int.
        for (const auto& [index, place] : shape->member_locations) {
            const longest offset =
                static_cast<longest>(static_cast<core_addr>(evaluate(place, frame_, {at, at}, true)) - at);
            if (offset < 0 || offset > std::numeric_limits<int>::max() / 8)
                throw_formatted_error("The program places a member of a record outside it");
            members[index].set_bitpos(static_cast<int>(offset * 8));
        }
        for (field& member : members) {
            if (field_is_static(member) || member.location_kind() != field_location_kind::bitpos)
                continue;
            const auto position = static_cast<ulongest>(std::max(member.bitpos(), 0));
            if (is_dynamic_type(member.type)) {
                // The member gets a resolver of its own, with its own address as the object and
                // this record's address as the holder, so that bounds kept in discriminants can be
                // read. The places must already be set by the loop above.
                dynamic_resolver inner(dwarf_, frame_, {at + static_cast<core_addr>(position / 8), at});
                type* shaped = inner.resolve(member.type);
                if (!inner.is_contiguous())
                    throw_formatted_error("A member whose elements are not side by side is not read");
                if (!inner.extent())
                    throw_formatted_error("The bounds that the program gives describe more memory than there is");
                member.type = shaped;
            }
            // Rounds up to whole bytes: a field of 3 bits at bit 33 ends at bit 36, and so needs 5
            // bytes.
            const ulongest bits =
                member.bitsize != 0 ? member.bitsize : ulongest{check_typedef(member.type)->length} * 8;
            end = std::max(end, (position + bits + 7) / 8);
        }
        // Without a length from the program, the record is at least as long as declared. A length
        // that the program gives replaces this and may be shorter, as long as the members still
        // fit.
        ulongest length = std::max<ulongest>(end, record->length);
        if (shape->byte_size) {
            const longest given = evaluate(shape->byte_size, frame_, {at, at});
            if (given < 0 || static_cast<ulongest>(given) < end)
                throw_formatted_error("The program gives a record a length that its members do not fit");
            length = static_cast<ulongest>(given);
        }
        if (length > UINT32_MAX)
            throw_formatted_error("The bounds that the program gives describe more memory than there is");

        // The declared type serves other objects too, so the changes go into a copy with its own
        // array of fields.
        type* made = copy_type(record);
        const std::span<field> fields = allocate_type_fields(made, members.size());
        std::ranges::copy(members, fields.begin());
        made->length = static_cast<std::uint32_t>(length);
        // From here on, extent and last_byte answer for the record and no longer look at the
        // dimensions.
        record_length_ = length;
        return made;
    }

    type* resolve_range(type* range)
    {
        const dwarf_dynamic_shape* shape = shape_for(range);
        if (!shape || !(shape->low || shape->high || shape->count))
            return range;
        const range_bounds* bounds = range->bounds();
        // Each bound that the program does not decide is taken from the declared range.
        const longest low = shape->low ? evaluate(shape->low, frame_, object_) : bounds->low;
        longest high = shape->high ? evaluate(shape->high, frame_, object_) : bounds->high;
        // A count takes the place of the high bound: low 1 and count 5 give high 5, and count 0
        // gives high 0, an empty range. The sum is unsigned because wild values may wrap, which
        // signed arithmetic must not.
        if (shape->count)
            high = static_cast<longest>(static_cast<ulongest>(low) +
                                        static_cast<ulongest>(evaluate(shape->count, frame_, object_)) - 1);
        return create_range_type(nullptr, range->target_type(), low, high);
    }

    void gather_level(std::size_t level, core_addr from, std::span<byte> to) const
    {
        check_quit();
        // Below the last dimension, `from` is the address of one element, and `to` is exactly its
        // room.
        if (level == dimensions_.size() || to.empty()) {
            read_memory(from, to);
            return;
        }
        const dimension& here = dimensions_[level];
        const auto natural = static_cast<std::size_t>(here.natural);
        // Elements are read a stride apart but written a natural length apart: with 8 and 4,
        // element 2 comes from 16 bytes on and goes to byte 8. The loop also ends when the room is
        // used up, and a natural length of 0 copies nothing.
        for (longest i = 0; i < here.count && natural != 0 && static_cast<std::size_t>(i + 1) * natural <= to.size();
             ++i)
            gather_level(level + 1, from + static_cast<core_addr>(i * here.stride), to.subspan(i * natural, natural));
    }

    const dwarf2_per_objfile& dwarf_;
    frame_record* frame_;
    object_place object_;
    std::vector<dimension> dimensions_; // the outermost first
    std::optional<ulongest> record_length_; // of a record that was resolved
};

// An array that is not allocated, or a pointer to one that points nowhere, has no elements; the bounds that its
// descriptor holds mean nothing then.
type* empty_if_absent(const dwarf2_per_objfile& dwarf, type* declared, frame_record* frame, core_addr object)
{
    type* array = check_typedef(declared);
    const dwarf_dynamic_shape* found = find_shape(dwarf, array);
    if (array->code() != TYPE_CODE_ARRAY || !found)
        return nullptr;
    const dwarf_dynamic_shape& shape = *found;
    // Each property is tested before it is evaluated, as evaluate does not accept an absent one. A
    // value of 0 in either means that there is no array.
    const bool absent = (shape.allocated && evaluate(shape.allocated, frame, {object, {}}) == 0) ||
                        (shape.associated && evaluate(shape.associated, frame, {object, {}}) == 0);
    if (!absent)
        return nullptr;
    // From 1 to 0 is a range without elements.
    type* range = array->index_type();
    return create_array_type(nullptr, array->target_type(), create_range_type(nullptr, range->target_type(), 1, 0));
}

// Bounds read from memory that the program has not yet set can be anything: before room is made for such an
// object, its last byte must be there.
void probe_extent(const dynamic_resolver& resolver, core_addr data)
{
    // The order matters: last_byte has a meaning only for an extent that is known and not 0. The
    // byte read is dropped, as what counts is whether the read succeeds.
    const std::optional<ulongest> size = resolver.extent();
    if (!size)
        throw_formatted_error("The bounds that the program gives describe more memory than there is");
    if (*size != 0) {
        byte probe[1];
        read_memory(resolver.last_byte(data), probe);
    }
}

} // namespace

void note_dynamic_range(const die_record* subrange, type* range)
{
    // DW_AT_count is looked at only when there is no upper bound, be that constant or not, because
    // resolve_range would let a count override the high bound.
    dwarf_dynamic_shape shape{
        .low = read_property(subrange, DW_AT_lower_bound, property_form::number),
        .high = read_property(subrange, DW_AT_upper_bound, property_form::number),
        .count = die_find_attribute(subrange, DW_AT_upper_bound)
                     ? dwarf_dynamic_property{}
                     : read_property(subrange, DW_AT_count, property_form::number),
        .byte_stride = read_property(subrange, DW_AT_byte_stride, property_form::number),
    };
    // With constant bounds throughout, no entry is made and the range stays an ordinary one.
    if (shape.low || shape.high || shape.count || shape.byte_stride)
        shape_of(subrange, range) = shape;
}

void note_dynamic_data_location(const die_record* array, type* made)
{
    // Each of the three is stored only when found, so an array with none of them gets no entry.
    if (dwarf_dynamic_property place = read_property(array, DW_AT_data_location, property_form::number))
        shape_of(array, made).data_location = place;
    if (dwarf_dynamic_property allocated = read_property(array, DW_AT_allocated, property_form::number))
        shape_of(array, made).allocated = allocated;
    if (dwarf_dynamic_property associated = read_property(array, DW_AT_associated, property_form::number))
        shape_of(array, made).associated = associated;
}

void note_dynamic_string_length(const die_record* string, type* range)
{
    // Read in the location form, as the expression gives the address where the length is kept. The
    // length serves as the high bound, which equals the number of characters when the range begins
    // at 1.
    if (dwarf_dynamic_property length = read_property(string, DW_AT_string_length, property_form::location))
        shape_of(string, range).high = length;
}

// A record is noted when something of its layout is left to the program. Of one with a variant part, only the
// length is: the Ada support chooses the variant and lays it out.
void note_dynamic_record(const die_record* structure, type* made,
                         std::span<const std::pair<std::size_t, const die_record*>> members)
{
    dwarf_dynamic_shape shape{.is_record = true};
    const std::span<const field> fields = made->fields();
    bool any = false;
    for (const field& member : fields) {
        // A union whose name ends this way marks the variant part. The early return leaves
        // `is_record` unset, so that resolve_record does not touch the record, while
        // dynamic_record_length can still find its length.
        if (member.type && check_typedef(member.type)->code() == TYPE_CODE_UNION &&
            member.name_or_empty().ends_with("___XVN")) {
            if (dwarf_dynamic_property length = read_property(structure, DW_AT_byte_size, property_form::number))
                shape_of(structure, made) = {.byte_size = length};
            return;
        }
        // Types of members must have been noted before this, or a dynamic one would be taken for a
        // plain one.
        any = any || (!field_is_static(member) && member.type && is_dynamic_type(member.type));
    }
    for (const auto& [index, member] : members) {
        const attribute* location = die_find_attribute(member, DW_AT_data_member_location);
        // The check of the index is needed here, as resolve_record later uses it on the fields
        // without another check.
        if (!location || !location->is_block() || index >= fields.size())
            continue;
        if (!uses_object_address(location->block(), *member->unit))
            continue; // a plain offset, which the member already has
        shape.member_locations.emplace_back(index, read_property(member, DW_AT_data_member_location,
                                                                 property_form::number));
    }
    shape.byte_size = read_property(structure, DW_AT_byte_size, property_form::number);
    // A record with a fixed layout gets no entry, even though `is_record` is already set in the
    // local shape.
    if (any || shape.byte_size || !shape.member_locations.empty())
        shape_of(structure, made) = std::move(shape);
}

bool is_dynamic_type(type* t)
{
    // The function calls itself for the element type, so deeply nested types use up the stack.
    check_host_stack();
    type* resolved = check_typedef(t);
    const dwarf2_per_objfile* dwarf = shaping_file(resolved);
    if (!dwarf)
        return false;
    if (resolved->code() == TYPE_CODE_STRUCT) {
        resolved->fields(); // a layout read late is noted as it is read
        // For a record an entry is not enough: one that holds just a length has `is_record` unset
        // and does not count as dynamic here.
        const dwarf_dynamic_shape* shape = find_shape(*dwarf, resolved);
        return shape && shape->is_record;
    }
    if (find_shape(*dwarf, resolved))
        return true;
    if (resolved->code() != TYPE_CODE_ARRAY && resolved->code() != TYPE_CODE_STRING)
        return false;
    type* range = resolved->index_type();
    // An array is dynamic by its own shape, by that of its index range, or by its elements at
    // whatever depth.
    return (range && find_shape(*dwarf, range)) || is_dynamic_type(resolved->target_type());
}

std::optional<dynamic_range_bounds> describe_dynamic_range(type* range)
{
    // Accepts null. A range with nothing but a stride from the program gives none as well, since
    // its bounds are fixed.
    const dwarf2_per_objfile* dwarf = range ? shaping_file(range) : nullptr;
    const dwarf_dynamic_shape* found = dwarf ? find_shape(*dwarf, range) : nullptr;
    if (!found || !(found->low || found->high || found->count))
        return std::nullopt;
    const dwarf_dynamic_shape& shape = *found;
    const auto describe = [](const dwarf_dynamic_property& bound) -> dynamic_bound {
        // An absent property gives a default description, which leaves the bound to the range.
        // Only a discriminant with a name can be described by that name.
        if (!bound)
            return {};
        if (bound.how == property_form::member && bound.member_name)
            return {.how = dynamic_bound::form::member, .member_name = bound.member_name};
        return {.how = dynamic_bound::form::object};
    };
    // A count is no bound of its own.
    return dynamic_range_bounds{.low = describe(shape.low),
                                .high = shape.count ? dynamic_bound{.how = dynamic_bound::form::object}
                                                    : describe(shape.high)};
}

std::optional<ulongest> dynamic_record_length(type* record, core_addr address)
{
    type* resolved = check_typedef(record);
    const dwarf2_per_objfile* dwarf = shaping_file(resolved);
    if (!dwarf || resolved->code() != TYPE_CODE_STRUCT)
        return std::nullopt;
    // Called for its effect: a layout that is read late notes its shape now, and the search below
    // would miss it otherwise.
    resolved->fields();
    const dwarf_dynamic_shape* shape = find_shape(*dwarf, resolved);
    if (!shape || !shape->byte_size)
        return std::nullopt;
    // The record is its own holder here, so a length kept in one of its members can be read.
    const longest length = evaluate(shape->byte_size, get_selected_frame_if_any(), {address, address});
    if (length < 0 || length > UINT32_MAX)
        throw_formatted_error("The program gives a record a length that its members do not fit");
    return static_cast<ulongest>(length);
}

type* resolve_dynamic_record(type* record, core_addr address)
{
    const dwarf2_per_objfile* dwarf = shaping_file(record);
    if (!dwarf || !is_dynamic_type(record))
        return record;
    // No holder is given, as the record stands alone; resolve_record supplies its own address to
    // the members.
    dynamic_resolver resolver(*dwarf, get_selected_frame_if_any(), {address, {}});
    type* resolved = resolver.resolve(record);
    probe_extent(resolver, address);
    return resolved;
}

value* resolve_dynamic_object(value* v)
{
    if (value_lval_const(v) != lval_memory || !is_dynamic_type(value_type(v)))
        return v;
    // resolve_dynamic_value leaves a value alone once its contents are read, so a lazy one is made
    // at the same address.
    value* unread = value_at_lazy(value_type(v), value_address(v));
    return resolve_dynamic_value(unread, get_selected_frame_if_any());
}

value* resolve_dynamic_value(value* v, frame_record* frame)
{
    if (value_lval_const(v) != lval_memory || value_lazy(v) == false)
        return v;
    type* declared = value_type(v);
    const dwarf2_per_objfile* dwarf = shaping_file(declared);
    if (!dwarf)
        return v;

    // This comes before the resolver, which would evaluate the meaningless bounds. Address 0 will
    // do, as there are no elements to read.
    if (type* empty = empty_if_absent(*dwarf, declared, frame, value_address(v)))
        return value_at_lazy(empty, 0);

    dynamic_resolver resolver(*dwarf, frame, {value_address(v), {}});
    type* resolved = resolver.resolve(declared);
    const core_addr data = resolver.data_address(declared);
    // Both are compared, because an array with fixed bounds may still have its elements elsewhere
    // than at the object.
    if (resolved == declared && data == value_address(v))
        return v;
    // Probed before gather makes room for the whole length, and before a lazy value is handed out.
    probe_extent(resolver, data);
    // Elements side by side can stay in the program's memory until they are needed. Otherwise they
    // are packed into a copy, as the resolved type has no stride to tell where they lie.
    if (resolver.is_contiguous())
        return value_at_lazy(resolved, data);
    return value_from_bytes(resolved, resolver.gather(data, check_typedef(resolved)->length));
}

} // namespace kiv
