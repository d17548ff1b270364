// Ada array descriptors and packed arrays.
//
// A fat pointer is a record of a pointer to the data and a pointer to the bounds; a thin pointer points at the data,
// with the bounds record just before it. A bounds record holds LB0, UB0, LB1, UB1 ... for up to eight dimensions.
// A packed array arrives as an array of bytes whose name ends in "___XP" and the element size in bits; its real shape
// is the array type named like it without that suffix.
#include "lang/ada/descriptors.h"

#include "common/errors.h"
#include "common/stack_guard.h"
#include "lang/ada/ada.h"
#include "lang/ada/ada_language.h"
#include "lang/ada/fixing.h"
#include "target/memory.h"
#include "value/arrays.h"
#include "value/cast.h"
#include "value/members.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace kiv {
namespace {

// Recognises Ada arrays in their several encodings and turns them into ordinary arrays that can be
// indexed. The classifying functions go by type names and record components; the desc_ functions
// build on them to reach bounds and data, and ada_type_of_array makes a type from bounds read in
// the program. ada_coerce_to_simple_array joins these steps, and ada_value_subscript starts from
// its result. Packed arrays get their shape from decode_constrained_packed_array_type and their
// bits from ada_value_primitive_packed_val. ada_convert_actual also works the other way, building
// a descriptor for a call that needs one.
constexpr int bits_per_byte = 8;
constexpr int max_descriptor_dimensions = 8;

// The order, low bound before high bound for each dimension, is what the arithmetic in bound_name
// relies on; bound_field expects the same order of a bounds record's components.
constexpr std::array<std::string_view, 2 * max_descriptor_dimensions> bound_names = {
    "LB0", "UB0", "LB1", "UB1", "LB2", "UB2", "LB3", "UB3", "LB4", "UB4", "LB5", "UB5", "LB6", "UB6", "LB7", "UB7",
};

// Dimensions count from 1, and which is 0 for the low bound and 1 for the high one: dimension 2
// with which 1 gives index 3, "UB1". The range is not checked here, so callers must keep the
// dimension within 1 to 8.
std::string_view bound_name(int dimension, int which)
{
    return bound_names[static_cast<std::size_t>(2 * (dimension - 1) + which)];
}

// The index of the record's component of exactly that name, or -1.
int component_index(type* record, std::string_view name)
{
    // A null type or one that is no record counts as lacking the component, which lets callers
    // probe a type before knowing its kind.
    if (!record || !record->is_struct_or_union())
        return -1;
    for (int i = 0; i < record->nfields(); ++i)
        if (record->fields()[static_cast<std::size_t>(i)].name_or_empty() == name)
            return i;
    return -1;
}

type* component_type(type* record, std::string_view name)
{
    const int index = component_index(ada_check_typedef(record), name);
    return index < 0 ? nullptr : ada_check_typedef(record)->fields()[static_cast<std::size_t>(index)].type;
}

type* strip_typedefs(type* t)
{
    // The step limit ends the walk if the typedefs form a cycle.
    for (int steps = 0; t && t->code() == TYPE_CODE_TYPEDEF && t->target_type() && steps < 64; ++steps)
        t = t->target_type();
    return t;
}

// Finds the record that describes bounds and data together: the base type if its own name has the
// suffix, else its parallel type, else the base type for want of anything better.
type* thin_descriptor_type(type* t)
{
    type* base = desc_base_type(t);
    if (!base)
        return nullptr;
    if (ada_type_name(base).ends_with("___XVE"))
        return base;
    type* parallel = ada_find_parallel_type(base, "___XVE");
    return parallel ? parallel : base;
}

// A bounds record has two components for each dimension, so LB0, UB0, LB1, UB1 make an arity of 2.
// Anything but a record gives 0, which ada_is_array_descriptor_type takes as a sign that the type
// is no descriptor.
int desc_arity(type* bounds)
{
    bounds = desc_base_type(bounds);
    if (bounds && bounds->code() == TYPE_CODE_STRUCT)
        return bounds->nfields() / 2;
    return 0;
}

// Decides whether unpacking extends the sign. A range counts as signed only if its low bound is
// below zero, so the bits 111 of a three-bit range 0 .. 7 read as 7 and not as -1.
bool has_negatives(type* t)
{
    switch (t->code()) {
    case TYPE_CODE_INT: return !t->is_unsigned();
    case TYPE_CODE_RANGE: return t->bounds() && t->bounds()->low < 0;
    default: return false;
    }
}

bool bits_big_endian(type* t)
{
    return type_byte_order(t) == byte_order::big;
}

// The bound of dimension N of the bounds record that POINTER leads to.
value* desc_one_bound(value* pointer, int dimension, int which)
{
    if (!pointer)
        throw_formatted_error("Bad KELDA array descriptor bounds");
    // What arrives may be a reference, a pointer to the bounds record or the record itself; after
    // these two steps it is the record.
    value* bounds = coerce_ref(pointer);
    if (check_typedef(value_type(bounds))->code() == TYPE_CODE_PTR)
        bounds = value_ind(bounds);
    type* record = check_typedef(value_type(bounds));
    const int index = component_index(record, bound_name(dimension, which));
    if (index < 0)
        throw_formatted_error("Bad KELDA array descriptor bounds");
    return value_primitive_field(bounds, 0, index, record);
}

// One more than the high bound, so 256 for 0 .. 255. The type must have bounds. For a high bound
// with all bits set the sum wraps to 0, and a caller that subtracts one gets the high bound back.
ulongest ada_modulus(type* t)
{
    return static_cast<ulongest>(t->bounds()->high) + 1;
}

// The array of the real shape, with packed elements of *ELEMENT_BITS bits, which becomes the bits of the whole.
type* constrained_packed_array_type(type* shadow, longest& element_bits)
{
    // The recursion below goes as deep as the arrays are nested in the debug information, hence
    // the check of the stack.
    check_host_stack();
    shadow = ada_check_typedef(shadow);
    // The recursion ends here, at the element type, with element_bits still holding the size of
    // one packed element.
    if (shadow->code() != TYPE_CODE_ARRAY || !shadow->target_type())
        return shadow;
    type* index = shadow->index_type();
    // A parallel "___XA" type, where it has components, supplies the index range in place of the
    // array's own index type.
    if (type* description = ada_find_parallel_type(shadow, "___XA");
        description && ada_check_typedef(description)->nfields() > 0)
        index = to_fixed_range_type(ada_check_typedef(description)->fields()[0].type, nullptr);
    type* made = alloc_type_copy(shadow);
    // Inner dimensions come first, since an outer level's elements are whole inner arrays. With
    // 3-bit elements, an inner range 1 .. 4 and an outer one 1 .. 2, the inner level gets a
    // bitsize of 3 and leaves 12 in element_bits; the outer level then gets a bitsize of 12 and
    // leaves 24, a length of 3 bytes.
    type* element = constrained_packed_array_type(ada_check_typedef(shadow->target_type()), element_bits);
    create_array_type(made, element, index);
    made->fields()[0].bitsize = static_cast<unsigned>(element_bits);
    made->main_type->name = shadow->name() ? shadow->name() : shadow->tagname();
    const std::optional<discrete_bounds> bounds = index ? get_discrete_bounds(index) : std::nullopt;
    const discrete_bounds range = bounds.value_or(discrete_bounds{});
    // An empty range takes no bits, and the zero passed up makes the enclosing levels empty in
    // size too.
    if (range.high < range.low) {
        element_bits = 0;
        made->length = 0;
    } else {
        const ulongest count = static_cast<ulongest>(range.high) - static_cast<ulongest>(range.low) + 1;
        constexpr ulongest most_bits = ulongest{std::numeric_limits<std::uint32_t>::max()} * bits_per_byte;
        // Dividing the limit by the count tests the product before it is formed. The limit itself
        // comes from the length field, which holds a 32-bit number of bytes.
        if (count > most_bits || static_cast<ulongest>(element_bits) > most_bits / count)
            throw_formatted_error("object size is larger than varsize-limit");
        element_bits = static_cast<longest>(count * static_cast<ulongest>(element_bits));
        made->length = static_cast<std::uint32_t>((element_bits + bits_per_byte - 1) / bits_per_byte);
    }
    // The flag tells ada_array_bound_from_type that the bounds are already worked out, so that it
    // does not look for a "___XA" type again.
    made->set_flags(TYPE_FIXED_INSTANCE);
    return made;
}

// The name from which a packed array's encoding is read.
std::string_view packed_array_name(type* t)
{
    if (t->code() == TYPE_CODE_TYPEDEF)
        t = strip_typedefs(t);
    std::string_view name = ada_type_name(ada_check_typedef(t));
    // A pointer may have no name of its own; the name is then taken from the type it leads to.
    if (name.empty())
        name = ada_type_name(desc_base_type(t));
    return name;
}

// Builds the bounds record and the descriptor of DESCRIPTOR_TYPE for a call that passes ARRAY.
value* make_array_descriptor(type* descriptor_type, value* array)
{
    type* bounds_type = desc_bounds_type(descriptor_type);
    type* base = desc_base_type(descriptor_type);
    if (!bounds_type || !base || base->nfields() < 2)
        throw_formatted_error("Bad KELDA array descriptor");
    // Both records are filled in the debugger's own memory first and copied to the program by
    // ensure_lval once they are complete.
    value* bounds = allocate_value(bounds_type);
    value* descriptor = allocate_value(base);
    const std::span<byte> bound_bytes = value_contents_raw(bounds);
    for (int dimension = ada_array_arity(ada_check_typedef(value_type(array))); dimension > 0; --dimension)
        for (int which = 0; which < 2; ++which)
            store_bitfield(value_type(bounds), bound_bytes, ada_array_bound(array, dimension, which),
                           desc_bound_bitpos(bounds_type, dimension, which),
                           desc_bound_bitsize(bounds_type, dimension, which));
    // The bounds must be complete and have an address in the program before the descriptor can
    // point at them.
    bounds = ensure_lval(bounds);
    const std::span<byte> descriptor_bytes = value_contents_raw(descriptor);
    auto store_pointer = [&](int index, value* target) {
        const field& component = base->fields()[static_cast<std::size_t>(index)];
        type* pointer_type = component.type;
        // A bitsize of zero means that the component is no bit-field and takes the full length of
        // its type.
        const int size = component.bitsize ? static_cast<int>(component.bitsize)
                                           : static_cast<int>(check_typedef(pointer_type)->length * 8);
        value* pointer = value_cast(pointer_type, value_address_of(ensure_lval(target)));
        store_bitfield(pointer_type, descriptor_bytes, value_as_long(pointer), component.bitpos(), size);
    };
    // The components are taken by position, the data pointer first and the bounds pointer second,
    // which is why a base with fewer than two was refused above.
    store_pointer(0, array);
    auto store_bounds = [&]() {
        const field& component = base->fields()[1];
        const int size = component.bitsize ? static_cast<int>(component.bitsize)
                                           : static_cast<int>(ada_check_typedef(component.type)->length * 8);
        value* pointer = value_cast(component.type, value_address_of(bounds));
        store_bitfield(component.type, descriptor_bytes, value_as_long(pointer), component.bitpos(), size);
    };
    store_bounds();
    descriptor = ensure_lval(descriptor);
    // A formal that is itself a pointer to the descriptor receives the address of the copy in the
    // program, any other formal the descriptor.
    if (check_typedef(descriptor_type)->code() == TYPE_CODE_PTR)
        return value_address_of(descriptor);
    return descriptor;
}

} // namespace

// Classification.

type* desc_base_type(type* t)
{
    if (!t)
        return nullptr;
    t = ada_check_typedef(t);
    t = strip_typedefs(t);
    // Takes off one pointer or reference, which lets the functions built on this accept a
    // descriptor or a pointer to one alike. A second level of pointer stays.
    if (t && (t->code() == TYPE_CODE_PTR || t->code() == TYPE_CODE_REF) && t->target_type())
        return ada_check_typedef(t->target_type());
    return t;
}

bool is_thin_pointer_type(type* t)
{
    // A thin pointer is known by its name alone, whereas a fat one is known by its P_BOUNDS
    // component.
    const std::string_view name = ada_type_name(desc_base_type(t));
    return name.ends_with("___XUT") || name.ends_with("___XUT___XVE");
}

bool is_fat_pointer_type(type* t)
{
    type* base = desc_base_type(t);
    return base && base->code() == TYPE_CODE_STRUCT && component_index(base, "P_BOUNDS") >= 0;
}

bool ada_is_simple_array_type(type* t)
{
    t = ada_check_typedef(t);
    if (!t)
        return false;
    // A pointer to an array also counts as simple, so a caller that needs the array type must look
    // through the pointer itself, as ada_index_type does.
    return t->code() == TYPE_CODE_ARRAY || (t->code() == TYPE_CODE_PTR && t->target_type() &&
                                            ada_check_typedef(t->target_type())->code() == TYPE_CODE_ARRAY);
}

bool ada_is_array_descriptor_type(type* t)
{
    if (!t)
        return false;
    // Both halves must make sense: the data must lead to an array, and the bounds record must
    // describe at least one dimension.
    type* data = desc_data_target_type(t);
    return data && data->code() == TYPE_CODE_ARRAY && desc_arity(desc_bounds_type(t)) > 0;
}

bool ada_is_bogus_array_descriptor(type* t)
{
    // Matches a record that has a descriptor's component but fails the full test, for example
    // because its bounds cannot be resolved.
    return t && t->code() == TYPE_CODE_STRUCT &&
           (component_index(t, "P_BOUNDS") >= 0 || component_index(t, "P_ARRAY") >= 0) &&
           !ada_is_array_descriptor_type(t);
}

bool ada_is_direct_array_type(type* t)
{
    if (!t)
        return false;
    // Unlike ada_is_simple_array_type, this refuses a plain pointer to an array, while a pointer
    // to a descriptor still passes.
    return ada_check_typedef(t)->code() == TYPE_CODE_ARRAY || ada_is_array_descriptor_type(t);
}

bool ada_is_packed_array_type(type* t)
{
    if (!t)
        return false;
    // The suffix is searched for anywhere in the name, not just at the end, because the element
    // size in digits follows it.
    type* base = ada_check_typedef(desc_base_type(t));
    return base && ada_type_name(base).find("___XP") != std::string_view::npos;
}

bool ada_is_constrained_packed_array_type(type* t)
{
    return ada_is_packed_array_type(t) && !ada_is_array_descriptor_type(t);
}

bool ada_is_unconstrained_packed_array_type(type* t)
{
    return ada_is_packed_array_type(t) && ada_is_array_descriptor_type(t);
}

bool ada_is_modular_type(type* t)
{
    if (!t || t->code() != TYPE_CODE_RANGE)
        return false;
    type* base = t;
    // A range may be based on another range, so the walk goes down to the integer type below them,
    // whose signedness decides. It stops at a range that is its own base, and after 64 steps in
    // longer cycles. A bare unsigned integer type is not modular, since only ranges get this far.
    for (int steps = 0; base && base->code() == TYPE_CODE_RANGE && steps < 64; ++steps) {
        if (!base->target_type() || base->target_type() == base)
            break;
        base = base->target_type();
    }
    base = check_typedef(base);
    return base->code() == TYPE_CODE_INT && base->is_unsigned();
}

// Parallel types.

type* ada_find_parallel_type(type* t, std::string_view suffix)
{
    const std::string_view name = ada_type_name(t);
    if (name.empty())
        return nullptr;
    return ada_find_parallel_type_with_name(t, std::string(name) + std::string(suffix));
}

type* ada_find_parallel_type_with_name(type* t, std::string_view name)
{
    if (!t)
        return nullptr;
    // Without a link to descriptive types the search is by name alone, over all types.
    if (!t->kelda_stuff())
        return ada_find_any_type(name);
    type* candidate = t->kelda_stuff()->descriptive_type;
    for (int steps = 0; candidate && steps < 64; ++steps) {
        const std::string_view candidate_name = ada_type_name(candidate);
        if (candidate_name.empty()) {
            report_warning("unexpected null name on descriptive type");
            return nullptr;
        }
        if (candidate_name == name)
            return candidate;
        type* next = candidate->kelda_stuff() ? candidate->kelda_stuff()->descriptive_type : nullptr;
        if (!next) {
            // If the candidate has no onward link itself, the type it resolves to may have one.
            type* resolved = check_typedef(candidate);
            next = resolved->kelda_stuff() ? resolved->kelda_stuff()->descriptive_type : nullptr;
        }
        // A type linked to itself ends the walk here; the step limit in the loop takes care of
        // longer cycles.
        candidate = next == candidate ? nullptr : next;
    }
    // For a constrained packed array a chain that lacks the wanted type is not the last word, and
    // the search by name is still tried.
    if (ada_is_constrained_packed_array_type(t))
        return ada_find_any_type(name);
    return nullptr;
}

void ada_fixup_array_indexes_type(type* description)
{
    if (!description)
        return;
    description = ada_check_typedef(description);
    // A description without components describes nothing; it is left as it is.
    if (description->nfields() == 0 || !description->fields()[0].type)
        return;
    const field& first = description->fields()[0];
    // When the first component's type already bears the component's name, the work has been done,
    // so calling this again on the same type costs little.
    if (ada_type_name(first.type) == first.name_or_empty())
        return;
    // The component names are the names of the real index types. The types are replaced in the
    // description itself, so the change lasts for later users of it; a component whose type is not
    // found stays as it was.
    for (field& component : description->fields())
        if (type* named = ada_check_typedef(ada_find_any_type(component.name_or_empty())))
            component.type = named;
}

// Descriptors.

type* desc_bounds_type(type* t)
{
    t = desc_base_type(t);
    if (!t)
        return nullptr;
    // This comes before the test for a record, because the type named as a thin pointer's may
    // itself be a record, one with BOUNDS rather than P_BOUNDS.
    if (is_thin_pointer_type(t)) {
        type* bounds = component_type(thin_descriptor_type(t), "BOUNDS");
        return bounds ? ada_check_typedef(bounds) : nullptr;
    }
    if (t->code() == TYPE_CODE_STRUCT)
        if (type* pointer = component_type(t, "P_BOUNDS"); pointer && ada_check_typedef(pointer)->target_type())
            return ada_check_typedef(ada_check_typedef(pointer)->target_type());
    return nullptr;
}

type* desc_data_target_type(type* t)
{
    t = desc_base_type(t);
    if (!t)
        return nullptr;
    if (is_thin_pointer_type(t)) {
        // In a thin pointer's descriptor record the second component is the array itself, not a
        // pointer to it as in a fat pointer.
        type* descriptor = ada_check_typedef(thin_descriptor_type(t));
        if (!descriptor || descriptor->nfields() < 2)
            return nullptr;
        return desc_base_type(descriptor->fields()[1].type);
    }
    if (is_fat_pointer_type(t))
        if (type* data = component_type(t, "P_ARRAY"))
            if (type* pointer = ada_check_typedef(data); pointer->code() == TYPE_CODE_PTR && pointer->target_type())
                return ada_check_typedef(pointer->target_type());
    return nullptr;
}

value* desc_bounds(value* descriptor)
{
    type* t = ada_check_typedef(value_type(descriptor));
    if (is_thin_pointer_type(t)) {
        type* bounds = desc_bounds_type(t);
        if (!bounds)
            throw_formatted_error("Bad KELDA array descriptor");
        // A pointer holds the address of the data, while any other value lies at it. Subtracting
        // the size of the bounds record gives its start: data at 4112 with 8 bytes of bounds puts
        // them at 4104.
        const core_addr data = t->code() == TYPE_CODE_PTR ? value_as_address(descriptor) : value_address(descriptor);
        return value_from_pointer(lookup_pointer_type(bounds), data - bounds->length);
    }
    if (is_fat_pointer_type(t)) {
        value* object = coerce_ref(descriptor);
        type* record = desc_base_type(t);
        const int index = component_index(record, "P_BOUNDS");
        if (index < 0)
            throw_formatted_error("Bad KELDA array descriptor");
        // For a pointer to the descriptor, the descriptor is fetched before its component can be
        // taken.
        if (check_typedef(value_type(object))->code() == TYPE_CODE_PTR)
            object = value_ind(object);
        value* bounds = value_primitive_field(object, 0, index, check_typedef(value_type(object)));
        type* pointer = ada_check_typedef(value_type(bounds));
        if (pointer->code() != TYPE_CODE_PTR)
            throw_formatted_error("Bad KELDA array descriptor");
        // A stub has no components to look bounds up in, so the pointer is given the completed
        // type instead.
        if (pointer->target_type() && pointer->target_type()->is_stub())
            return value_cast(lookup_pointer_type(ada_check_typedef(pointer->target_type())), bounds);
        return bounds;
    }
    return nullptr;
}

value* desc_data(value* descriptor)
{
    type* t = check_typedef(value_type(descriptor));
    if (is_thin_pointer_type(t)) {
        // For a thin pointer the address is already that of the data; just the type changes, to a
        // pointer to the array.
        type* data = lookup_pointer_type(desc_data_target_type(t));
        if (t->code() == TYPE_CODE_PTR)
            return value_cast(data, value_copy(descriptor));
        return value_from_pointer(data, value_address(descriptor));
    }
    if (is_fat_pointer_type(t)) {
        value* object = coerce_ref(descriptor);
        if (check_typedef(value_type(object))->code() == TYPE_CODE_PTR)
            object = value_ind(object);
        type* record = check_typedef(value_type(object));
        const int index = component_index(record, "P_ARRAY");
        if (index < 0)
            throw_formatted_error("Bad KELDA array descriptor");
        return value_primitive_field(object, 0, index, record);
    }
    return nullptr;
}

// Checks the computed index against the record's real size, so a dimension of 0, which gives -2 or
// -1, ends in an error and not in a read before the components.
const field& bound_field(type* bounds, int dimension, int which)
{
    const int index = 2 * (dimension - 1) + which;
    bounds = desc_base_type(bounds);
    if (!bounds || index < 0 || index >= bounds->nfields())
        throw_formatted_error("Bad KELDA array descriptor bounds");
    return bounds->fields()[static_cast<std::size_t>(index)];
}

int desc_bound_bitpos(type* bounds, int dimension, int which)
{
    return bound_field(bounds, dimension, which).bitpos();
}

int desc_bound_bitsize(type* bounds, int dimension, int which)
{
    const field& bound = bound_field(bounds, dimension, which);
    if (bound.bitsize)
        return static_cast<int>(bound.bitsize);
    return static_cast<int>(ada_check_typedef(bound.type)->length * 8);
}

// Array attributes.

int ada_array_arity(type* t)
{
    if (!t)
        return 0;
    t = desc_base_type(t);
    if (!t)
        return 0;
    // A descriptor's dimensions are counted from its bounds record, those of a plain array by
    // descending through its nested element types, where the limit of 1024 also ends a cycle.
    if (t->code() == TYPE_CODE_STRUCT)
        return desc_arity(desc_bounds_type(t));
    int arity = 0;
    while (t && t->code() == TYPE_CODE_ARRAY && arity < 1024) {
        ++arity;
        t = t->target_type() ? ada_check_typedef(t->target_type()) : nullptr;
    }
    return arity;
}

type* ada_array_element_type(type* t, int dimensions)
{
    t = desc_base_type(t);
    if (!t)
        return nullptr;
    if (t->code() == TYPE_CODE_STRUCT) {
        type* data = desc_data_target_type(t);
        int steps = ada_array_arity(t);
        if (steps == 0)
            return nullptr;
        // A negative count means all dimensions, so it must not lower the number of steps.
        if (dimensions >= 0 && steps > dimensions)
            steps = dimensions;
        for (; steps > 0 && data; --steps)
            data = data->target_type() ? ada_check_typedef(data->target_type()) : nullptr;
        return data;
    }
    if (t->code() == TYPE_CODE_ARRAY) {
        // A negative count never reaches zero on its way down, so the loop then runs until the
        // type is no longer an array. With a count of 1 a two-dimensional array gives its row
        // type.
        for (; dimensions != 0 && t && check_typedef(t)->code() == TYPE_CODE_ARRAY; --dimensions)
            t = check_typedef(t)->target_type();
        return t;
    }
    return nullptr;
}

type* ada_index_type(type* t, int dimension, std::string_view attribute)
{
    // Dimensions count from 1, and a descriptor has at most eight.
    if (dimension < 1 || dimension > ada_array_arity(t) ||
        (!ada_is_simple_array_type(t) && dimension > max_descriptor_dimensions))
        throw_formatted_error("invalid dimension number to '%s", attribute);
    if (ada_is_simple_array_type(t)) {
        type* level = ada_check_typedef(t);
        if (level->code() == TYPE_CODE_PTR)
            level = ada_check_typedef(level->target_type());
        for (int i = 1; i < dimension; ++i)
            level = ada_check_typedef(level->target_type());
        type* index = level->index_type();
        if (!index)
            return nullptr;
        type* resolved = check_typedef(index);
        // A range gives way to its base type, so the result tells what kind of values index the
        // array and not where its bounds lie.
        type* base = resolved->code() == TYPE_CODE_RANGE ? resolved->target_type() : index;
        if (base && check_typedef(base)->code() == TYPE_CODE_UNDEF)
            return nullptr;
        return base;
    }
    // A descriptor has no index type at hand before its bounds are read, so the type of the stored
    // low bound stands in for it.
    type* bounds = desc_base_type(desc_bounds_type(t));
    type* index =
        bounds && bounds->code() == TYPE_CODE_STRUCT ? component_type(bounds, bound_name(dimension, 0)) : nullptr;
    if (!index)
        throw_formatted_error("attempt to take bound of something that is not an array");
    return index;
}

longest ada_array_bound_from_type(type* t, int dimension, int which)
{
    KIV_ASSERT(which == 0 || which == 1);
    if (ada_is_constrained_packed_array_type(t))
        t = decode_constrained_packed_array_type(t);
    // Where no bound can be found the answers are 0 for the low one and -1 for the high one, which
    // together describe an empty array.
    if (!t || !ada_is_simple_array_type(t))
        return -which;
    type* array = ada_check_typedef(t);
    if (array->code() == TYPE_CODE_PTR)
        array = ada_check_typedef(array->target_type());
    type* index = nullptr;
    // An array without the fixed flag may have its true index ranges in a parallel "___XA" type,
    // one component for each dimension; those win over the array's own index types.
    type* description = array->has(TYPE_FIXED_INSTANCE) ? nullptr : ada_find_parallel_type(array, "___XA");
    ada_fixup_array_indexes_type(description);
    if (description && dimension >= 1 && dimension <= ada_check_typedef(description)->nfields()) {
        index = to_fixed_range_type(
            ada_check_typedef(description)->fields()[static_cast<std::size_t>(dimension - 1)].type, nullptr);
    } else {
        type* level = array;
        for (int i = 1; i < dimension && level && level->code() == TYPE_CODE_ARRAY; ++i)
            level = level->target_type() ? check_typedef(level->target_type()) : nullptr;
        if (!level || level->code() != TYPE_CODE_ARRAY)
            return -which;
        index = level->index_type();
    }
    if (!index)
        return -which;
    return which == 0 ? ada_discrete_type_low_bound(index) : ada_discrete_type_high_bound(index);
}

longest ada_array_bound(value* array, int dimension, int which)
{
    // A descriptor can be a pointer in its own right and must not be followed here, since
    // desc_bounds needs that pointer.
    if (check_typedef(value_type(array))->code() == TYPE_CODE_PTR && !ada_is_array_descriptor_type(value_type(array)))
        array = value_ind(array);
    type* t = value_type(array);
    // This has to come before the test for a simple array: a packed array arrives as an array of
    // bytes and would otherwise answer with the bounds of those bytes.
    if (ada_is_constrained_packed_array_type(t))
        return ada_array_bound(decode_constrained_packed_array(array), dimension, which);
    if (ada_is_simple_array_type(t))
        return ada_array_bound_from_type(t, dimension, which);
    if (dimension < 1 || dimension > max_descriptor_dimensions)
        throw_formatted_error("Bad KELDA array descriptor bounds");
    return value_as_long(desc_one_bound(desc_bounds(array), dimension, which));
}

wide_integer ada_array_length(value* array, int dimension)
{
    return bounds_count({ada_array_bound(array, dimension, 0), ada_array_bound(array, dimension, 1)});
}

// With bounds the result for a descriptor is a pointer to an array of the actual shape, or null
// when the bounds pointer is null. Without them it is the array type as declared, with no pointer
// around it. A value that is no descriptor keeps its type, except that a constrained packed array
// gets its decoded one.
type* ada_type_of_array(value* array, bool with_bounds)
{
    type* t = value_type(array);
    if (ada_is_constrained_packed_array_type(t))
        return decode_constrained_packed_array_type(t);
    if (!ada_is_array_descriptor_type(t))
        return t;
    if (!with_bounds) {
        type* data = ada_check_typedef(desc_data_target_type(t));
        // The bitsize is written into the data type itself rather than into a copy, so other users
        // of that type see it too.
        if (ada_is_unconstrained_packed_array_type(t))
            data->fields()[0].bitsize = static_cast<unsigned>(decode_packed_array_bitsize(t));
        return data;
    }
    type* element = ada_array_element_type(t, -1);
    int arity = ada_array_arity(t);
    if (!element || arity == 0)
        return ada_check_typedef(t);
    if (arity > max_descriptor_dimensions)
        throw_formatted_error("Bad KELDA array descriptor bounds");
    value* bounds = desc_bounds(array);
    if (!bounds)
        throw_formatted_error("Bad KELDA array descriptor");
    if (value_as_long(bounds) == 0)
        return nullptr;
    const bool packed = ada_is_unconstrained_packed_array_type(t);
    // Works from the last dimension to the first, wrapping the type made so far each time, so that
    // dimension 1 ends up outermost.
    for (; arity > 0; --arity) {
        value* low = desc_one_bound(bounds, arity, 0);
        value* high = desc_one_bound(bounds, arity, 1);
        const longest low_bound = longest_to_int(value_as_long(low));
        const longest high_bound = longest_to_int(value_as_long(high));
        type* range = create_range_type(nullptr, value_type(low), low_bound, high_bound);
        element = create_array_type(alloc_type_copy(t), element, range);
        if (packed) {
            const long bits = decode_packed_array_bitsize(t);
            element->fields()[0].bitsize = static_cast<unsigned>(bits);
            if (low_bound < high_bound)
                element->length = static_cast<std::uint32_t>(((high_bound - low_bound + 1) * bits + 7) / 8);
        }
    }
    return lookup_pointer_type(element);
}

value* empty_array(type* array_type, longest low)
{
    type* array = ada_check_typedef(array_type);
    type* index = array->index_type();
    type* base = index && check_typedef(index)->code() == TYPE_CODE_RANGE && check_typedef(index)->target_type()
                     ? check_typedef(index)->target_type()
                     : index;
    // A high bound one below the low one makes the range empty: a low bound of 5 gives 5 .. 4.
    type* range = create_range_type(nullptr, base, low, low - 1);
    type* element = ada_array_element_type(array, 1);
    return allocate_value(create_array_type(nullptr, element, range));
}

// Conversions.

value* ada_coerce_to_simple_array_ptr(value* array)
{
    // Only a descriptor yields a pointer here. A constrained packed array comes back decoded, as
    // an array, and any other value comes back unchanged.
    if (ada_is_array_descriptor_type(value_type(array))) {
        type* shaped = ada_type_of_array(array, true);
        if (!shaped)
            return nullptr;
        return value_cast(shaped, value_copy(desc_data(array)));
    }
    if (ada_is_constrained_packed_array_type(value_type(array)))
        return decode_constrained_packed_array(array);
    return array;
}

value* ada_coerce_to_simple_array(value* array)
{
    if (ada_is_array_descriptor_type(value_type(array))) {
        value* pointer = ada_coerce_to_simple_array_ptr(array);
        if (!pointer)
            throw_formatted_error("Bounds unavailable for null array pointer.");
        // The size follows from bounds found in the program, which may hold anything, so it is
        // tested before the array is fetched.
        if (check_typedef(check_typedef(value_type(pointer))->target_type())->length > varsize_limit)
            throw_formatted_error("object size is larger than varsize-limit");
        return value_ind(pointer);
    }
    if (ada_is_constrained_packed_array_type(value_type(array)))
        return decode_constrained_packed_array(array);
    return array;
}

// Works from the type alone, so for a descriptor the result lacks the bounds that only a value can
// supply.
type* ada_coerce_to_simple_array_type(type* t)
{
    if (ada_is_constrained_packed_array_type(t))
        return decode_constrained_packed_array_type(t);
    if (ada_is_array_descriptor_type(t))
        return ada_check_typedef(desc_data_target_type(t));
    return t;
}

value* ada_get_decoded_value(value* v)
{
    type* t = ada_check_typedef(value_type(v));
    if (ada_is_array_descriptor_type(t) || (ada_is_constrained_packed_array_type(t) && t->code() != TYPE_CODE_PTR)) {
        // A type that is still a typedef after ada_check_typedef gives the pointer to the array,
        // and any other one the array itself.
        if (t->code() == TYPE_CODE_TYPEDEF)
            return ada_coerce_to_simple_array_ptr(v);
        return ada_coerce_to_simple_array(v);
    }
    return ada_to_fixed_value(v);
}

type* ada_get_decoded_type(type* t)
{
    t = to_static_fixed_type(t);
    // If the packed array's shape cannot be found, the undecoded type is kept.
    if (ada_is_constrained_packed_array_type(t))
        if (type* decoded = decode_constrained_packed_array_type(t))
            return decoded;
    return t;
}

// Takes one index for each dimension, outermost first. A packed array is not fetched level by
// level: the bit offsets are added up and the element is unpacked once, at the end.
value* ada_value_subscript(value* array, std::span<value* const> indices)
{
    value* element = ada_coerce_to_simple_array(array);
    type* t = ada_check_typedef(value_type(element));
    if (t->code() == TYPE_CODE_ARRAY && t->fields()[0].bitsize > 0) {
        // A packed array: the element's bits are found level by level.
        type* level = t;
        longest bit_offset = 0;
        int bits = 0;
        bool outside = false;
        for (value* index : indices) {
            if (level->code() != TYPE_CODE_ARRAY || level->fields()[0].bitsize == 0)
                throw_formatted_error("attempt to do packed indexing of something other than a packed array");
            bits = static_cast<int>(level->fields()[0].bitsize);
            discrete_bounds bounds{};
            if (const std::optional<discrete_bounds> known = get_discrete_bounds(level->index_type()))
                bounds = *known;
            else
                ada_lim_warning("don't know bounds of array");
            const longest position = ada_pos_attribute(index);
            if (position < bounds.low || position > bounds.high) {
                // An index out of bounds is only warned about; the offset is still computed and
                // the bits are read.
                ada_lim_warning("packed array index %ld out of bounds", static_cast<long>(position));
                outside = true;
            }
            // With 3-bit elements in 1 .. 2 by 1 .. 4, element (2, 3) is at 1 * 12 + 2 * 3 = 18
            // bits, which is byte 2, bit 2.
            bit_offset += (position - bounds.low) * bits;
            level = level->target_type() ? ada_check_typedef(level->target_type()) : nullptr;
            if (!level)
                throw_formatted_error("attempt to do packed indexing of something other than a packed array");
        }
        if (indices.empty())
            return ada_value_primitive_packed_val(element, {}, 0, 0, 0, t);
        // An index below the low bound leaves the offset negative: its byte is the one at or before it, so that
        // the bit within that byte stays in 0 .. 7.
        const longest byte_offset = bit_offset >= 0 ? bit_offset / 8 : -((7 - bit_offset) / 8);
        // A total of -3 bits gives byte -1 and bit 5, which meets the demand below that the bit
        // offset be within 0 to 7.
        value* packed = ada_value_primitive_packed_val(element, {}, byte_offset,
                                                       static_cast<int>(bit_offset - byte_offset * 8), bits, level);
        // Bits outside the array can be looked at, but they belong to other objects: nothing may be stored there.
        return outside ? value_as_non_lvalue(packed) : packed;
    }
    bool outside = false;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        type* level = ada_check_typedef(value_type(element));
        if (level->code() != TYPE_CODE_ARRAY)
            throw_formatted_error("too many subscripts (%d expected)", static_cast<int>(i));
        const longest position = ada_pos_attribute(indices[i]);
        // Once an index is outside, the result stays marked so, even if the indices after it are
        // within their bounds.
        outside = outside || ada_index_is_outside(level, position);
        element = value_subscript(element, position);
    }
    return outside ? value_as_non_lvalue(element) : element;
}

// Answers true only when the bounds are known and the position misses them; an undefined upper
// bound or unknown bounds count as inside.
bool ada_index_is_outside(type* array, longest position)
{
    array = ada_check_typedef(array);
    if (array->code() != TYPE_CODE_ARRAY || array_upper_bound_is_undefined(array))
        return false;
    const std::optional<discrete_bounds> bounds = get_discrete_bounds(array->index_type());
    return bounds && (position < bounds->low || position > bounds->high);
}

value* ensure_lval(value* v)
{
    // A temporary value or a convenience variable has no address in the program, so space is
    // allocated there and the contents are copied. A value with any other location is returned as
    // it is.
    if (value_lval_const(v) == not_lval || value_lval_const(v) == lval_internalvar) {
        const int length = static_cast<int>(ada_check_typedef(value_type(v))->length);
        const core_addr address = value_as_address(value_allocate_space_in_inferior(length));
        // The value is made lazy, so its contents are not fetched before the write below has put
        // them there.
        value* placed = value_at_lazy(value_type(v), address);
        const std::span<const byte> contents = value_contents(v);
        write_memory(address, contents.first(std::min<std::size_t>(contents.size(), static_cast<std::size_t>(length))));
        return placed;
    }
    return v;
}

// Packed arrays.

long decode_packed_array_bitsize(type* t)
{
    const std::string_view name = packed_array_name(t);
    if (name.empty())
        return 0;
    const std::size_t tail = name.find("___XP");
    if (tail == std::string_view::npos)
        return 0;
    std::string_view digits = name.substr(tail + 5);
    // Read as "%ld" would: an optional sign, then digits.
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    long bits = 0;
    std::size_t count = 0;
    // Stops once the number reaches 2 to the 20th, long before it could overflow; the test below
    // then refuses it. For "arr___XP3" the result is 3, while 0 stands for a size that could not
    // be read.
    while (count < digits.size() && digits[count] >= '0' && digits[count] <= '9' && bits < (1L << 20))
        bits = bits * 10 + (digits[count++] - '0');
    if (count == 0 || negative || bits >= (1L << 20)) {
        ada_lim_warning("could not understand bit size information on packed array");
        return 0;
    }
    return bits;
}

type* decode_constrained_packed_array_type(type* t)
{
    const std::string_view raw_name = packed_array_name(t);
    if (raw_name.empty())
        return nullptr;
    const std::size_t tail = raw_name.find("___XP");
    if (tail == std::string_view::npos)
        return nullptr;
    type* stripped = desc_base_type(t);
    // For "arr___XP3" the real shape is sought in a type named "arr", starting from the packed
    // type's own descriptive links.
    type* shadow = ada_find_parallel_type_with_name(stripped, raw_name.substr(0, tail));
    if (!shadow) {
        ada_lim_warning("could not find bounds information on packed array");
        return nullptr;
    }
    shadow = check_typedef(shadow);
    if (shadow->code() != TYPE_CODE_ARRAY) {
        ada_lim_warning("could not understand bounds information on packed array");
        return nullptr;
    }
    // A local copy is needed because the call overwrites it with the bit count of the whole array.
    longest bits = decode_packed_array_bitsize(t);
    return constrained_packed_array_type(shadow, bits);
}

value* decode_constrained_packed_array(value* array)
{
    array = coerce_ref(array);
    // For a pointer the array itself is fetched, since the unpacking works on contents.
    if (ada_check_typedef(value_type(array))->code() == TYPE_CODE_PTR)
        array = value_ind(array);
    type* shaped = decode_constrained_packed_array_type(value_type(array));
    if (!shaped)
        throw_formatted_error("can't unpack array");
    type* t = ada_check_typedef(value_type(array));
    if (bits_big_endian(t) && ada_is_modular_type(t)) {
        // A right-justified modular value: it is left-justified first, as the packed array type has it.
        ulongest rest = ada_modulus(t) - 1;
        int bit_size = 0;
        for (; rest > 0; rest >>= 1)
            ++bit_size;
        // The bits to skip in front of the value: a modulus of 4096 needs 12 bits, which in 2
        // bytes leaves 16 - 12 = 4, so the bits are taken from byte 0, bit 4.
        const int bit_position = static_cast<int>(t->length * 8) - bit_size;
        value* modular = array;
        array = ada_value_primitive_packed_val(modular, {}, bit_position / 8, bit_position % 8, bit_size, shaped);
        // A modular value that is itself a component packed into bits was right-justified only in its contents: in
        // memory its bits begin where the component's do, after any it has to spare.
        if (const int field_bits = value_bitsize(modular); field_bits >= bit_size) {
            // For a 14-bit component that starts at bit 2 and holds a 12-bit value, two bits are
            // spare, and the array starts at bit 4.
            const int first_bit = value_bitpos(modular) + (field_bits - bit_size);
            set_value_offset(array, first_bit / 8);
            set_value_bitpos(array, first_bit % 8);
        }
    }
    return coerce_unspec_val_to_type(array, shaped);
}

// Unpacks bit_size bits into a value of type t, from object or, when that is null, from bytes. The
// bit offset counts from the most significant bit on a big-endian target and from the least
// significant one otherwise. With an object, the result also remembers its parent and its place in
// bits, apart from its unpacked contents.
value* ada_value_primitive_packed_val(value* object, std::span<const byte> bytes, longest byte_offset, int bit_offset,
                                      int bit_size, type* t)
{
    t = ada_check_typedef(t);
    // The sizes come from the debug information: a field larger than any object is refused before it is read.
    if (bit_size < 0 || bit_offset < 0 || bit_offset > 7 ||
        static_cast<longest>(bit_size) > static_cast<longest>(varsize_limit) * 8)
        throw_formatted_error("object size is larger than varsize-limit");
    // The bytes that the bits touch, counting those before the first: 10 bits from bit 7 on need
    // (10 + 7 + 7) / 8 = 3 bytes.
    const std::size_t length = static_cast<std::size_t>((static_cast<longest>(bit_size) + bit_offset + 7) / 8);
    const bool big_endian = bits_big_endian(t);
    // Bytes are handled from the least significant to the most significant, which on a big-endian
    // target means from the last one backwards.
    const int delta = big_endian ? -1 : 1;

    value* result = allocate_value(t);
    std::vector<byte> source(length);
    if (!object) {
        const std::span<const byte> part = contents_part(bytes, byte_offset, length);
        std::ranges::copy(part, source.begin());
    } else if (value_lval_const(object) == lval_memory && value_lazy(object)) {
        // The offset comes from an index, and may carry the bits past the end of the address space.
        const wide_integer address = wide_integer{value_address(object)} + byte_offset;
        check_within_address_space(address, length);
        // From an object not yet fetched just the bytes touched are read, not the whole object,
        // which may be large.
        read_memory(static_cast<core_addr>(address), source);
    } else {
        const std::span<const byte> part = contents_part(value_contents(object), byte_offset, length);
        std::ranges::copy(part, source.begin());
    }

    if (object) {
        longest offset = byte_offset;
        set_value_component_location(result, object);
        set_value_bitpos(result, bit_offset + value_bitpos(object));
        set_value_bitsize(result, bit_size);
        // Two bit offsets below 8 can add up to 14, so a full byte is moved into the byte offset:
        // 6 + 5 = 11 becomes one more byte and bit 3.
        if (value_bitpos(result) >= 8) {
            ++offset;
            set_value_bitpos(result, value_bitpos(result) - 8);
        }
        set_value_offset(result, static_cast<int>(offset));
        set_value_parent(result, object);
    } else {
        set_value_bitsize(result, bit_size);
    }

    const std::span<byte> target = value_contents_raw(result);
    // With no bits there may be no source byte at all, and the sign tests below would read one, so
    // this must return first.
    if (bit_size == 0) {
        std::ranges::fill(target, byte{0});
        return result;
    }

    longest source_index;
    longest target_index;
    longest targets_left = static_cast<longest>(t->length);
    int unused_low_bits;
    int accumulated_bits;
    unsigned sign = 0;
    if (big_endian) {
        source_index = static_cast<longest>(length) - 1;
        // On a big-endian target the sign is the first of the bits, found in the first byte after
        // the skipped ones.
        if (has_negatives(t) && ((source[0] << bit_offset) & 0x80))
            sign = ~0u;
        // The bits after the field in the last byte: 5 bits from bit 1 on leave (8 - 6) % 8 = 2.
        unused_low_bits = (8 - (bit_size + bit_offset) % 8) % 8;
        switch (t->code()) {
        case TYPE_CODE_ARRAY:
        case TYPE_CODE_UNION:
        case TYPE_CODE_STRUCT:
            // An aggregate is left-aligned in the bytes that its bits need.
            accumulated_bits = (8 - bit_size % 8) % 8;
            // For 12 bits the two bytes 0 and 1 are filled, and starting with 4 accumulated bits
            // leaves the low 4 of byte 1 zero. Any bytes of the type beyond these are not written.
            target_index = (bit_size + 7) / 8 - 1;
            targets_left = target_index + 1;
            break;
        default:
            accumulated_bits = 0;
            // A scalar is right-justified: its lowest bits go to the last byte, and the fill at
            // the end covers the bytes before it.
            target_index = static_cast<longest>(t->length) - 1;
            break;
        }
    } else {
        // On a little-endian target the sign is the last of the bits: 5 bits from bit 6 on end at
        // bit 2 of the second byte.
        const int sign_bit = (bit_size + bit_offset - 1) % 8;
        source_index = 0;
        target_index = 0;
        unused_low_bits = bit_offset;
        accumulated_bits = 0;
        if (has_negatives(t) && (source[length - 1] & (1u << sign_bit)))
            sign = ~0u;
    }

    // Moves the low eight bits out of the accumulator. Beyond the end of the target nothing is
    // written, but the counters still advance, so the loops end as planned.
    auto store = [&](std::uint64_t& accumulator) {
        if (target_index >= 0 && target_index < static_cast<longest>(target.size()))
            target[static_cast<std::size_t>(target_index)] = static_cast<byte>(accumulator & 0xff);
        // In the final fill fewer than eight bits may be waiting, and the count must not drop
        // below zero.
        accumulated_bits = std::max(accumulated_bits - 8, 0);
        accumulator >>= 8;
        --targets_left;
        target_index += delta;
    };
    std::uint64_t accumulator = 0;
    int bits_left = bit_size;
    // A signed 5-bit value at bit 6 of the little-endian bytes 0x40, 0x07 shows the steps. The
    // first byte gives 1 and leaves two bits accumulated; the second gives 7 with ones above it
    // for the sign, shifted left by two. The low byte is then 0xFD, which is -3.
    for (std::size_t remaining = length; remaining > 0; --remaining) {
        // The last byte can hold bits that follow the field, and the mask keeps them out.
        const unsigned mask = (1u << std::min(bits_left, 8)) - 1;
        // Only the byte that holds the sign extends it: ones above a lower byte would reach the bits after it.
        const unsigned sign_mask = remaining == 1 ? sign & ~mask : 0;
        const unsigned source_byte = source[static_cast<std::size_t>(source_index)];
        accumulator |= static_cast<std::uint64_t>(((source_byte >> unused_low_bits) & mask) | sign_mask)
                       << accumulated_bits;
        accumulated_bits += 8 - unused_low_bits;
        if (accumulated_bits >= 8)
            store(accumulator);
        bits_left -= 8 - unused_low_bits;
        unused_low_bits = 0;
        source_index += delta;
    }
    // Flushes bits still waiting and fills the upper bytes of the result, with ones for a negative
    // value and zeros otherwise.
    while (targets_left > 0) {
        accumulator |= static_cast<std::uint64_t>(sign) << accumulated_bits;
        store(accumulator);
    }
    return result;
}

value* ada_value_primitive_field(value* object, int byte_offset, int field_index, type* record)
{
    record = ada_check_typedef(record);
    const field& member = record->fields()[static_cast<std::size_t>(field_index)];
    // Only a component with a bitsize is unpacked here; one at bit 21 is read from byte 2, bit 5.
    // The others are left to the general routine.
    if (member.bitsize != 0) {
        const int position = member.bitpos();
        return ada_value_primitive_packed_val(object, {}, byte_offset + position / 8, position % 8,
                                              static_cast<int>(member.bitsize), member.type);
    }
    return value_primitive_field(object, byte_offset, field_index, record);
}

// What other modules ask of Ada.

value* ada_convert_actual(value* actual, type* formal_type)
{
    type* formal = ada_check_typedef(formal_type);
    // An array reached through a reference or a thin pointer is passed to a fat pointer as the array it denotes,
    // never as the reference, which the callee would take for the descriptor.
    if (formal->code() != TYPE_CODE_REF && check_typedef(value_type(actual))->code() == TYPE_CODE_REF)
        actual = coerce_ref(actual);
    if (is_fat_pointer_type(formal) && is_thin_pointer_type(value_type(actual)) &&
        ada_is_array_descriptor_type(value_type(actual)))
        actual = ada_coerce_to_simple_array(actual);
    type* actual_type = ada_check_typedef(value_type(actual));
    type* formal_target =
        formal->code() == TYPE_CODE_PTR && formal->target_type() ? ada_check_typedef(formal->target_type()) : formal;
    type* actual_target = actual_type->code() == TYPE_CODE_PTR && actual_type->target_type()
                              ? ada_check_typedef(actual_type->target_type())
                              : actual_type;

    // The formal wants bounds along with the data and the actual has them only in its type, so a
    // descriptor is built in the program.
    if (ada_is_array_descriptor_type(formal_target) && actual_target->code() == TYPE_CODE_ARRAY)
        return make_array_descriptor(formal, actual);
    if (formal->code() == TYPE_CODE_PTR || formal->code() == TYPE_CODE_REF) {
        value* result;
        // The opposite case: the formal points at a plain array, so the descriptor's data pointer
        // is passed and its bounds are dropped.
        if (formal_target->code() == TYPE_CODE_ARRAY && ada_is_array_descriptor_type(actual_target)) {
            result = desc_data(actual);
        } else if (actual_type->code() == TYPE_CODE_PTR) {
            result = actual;
        } else {
            // A value outside memory has no address to pass. A copy is made first because
            // ensure_lval would return a value in a register, for instance, unchanged; what the
            // callee stores then goes to the copy.
            if (value_lval_const(actual) != lval_memory) {
                value* copy = allocate_value(actual_type);
                std::ranges::copy(value_contents(actual), value_contents_raw(copy).begin());
                actual = ensure_lval(copy);
            }
            result = value_address_of(actual);
        }
        return value_cast_pointers(formal, result, false);
    }
    // The formal is no pointer here, so a pointer given for it is followed and the object passed.
    if (actual_type->code() == TYPE_CODE_PTR)
        return ada_value_ind(actual);
    return actual;
}

} // namespace kiv
