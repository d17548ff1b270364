// The fields, base classes, static members and methods of an object, by number.

#include "arch/kivarch.h"
#include "common/errors.h"
#include "lang/cxx/abi.h"
#include "symtab/block.h"
#include "symtab/lookup.h"
#include "symtab/objfile.h"
#include "target/target.h"
#include "utility/text.h"
#include "value/cast.h"
#include "value/members.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"

#include <bit>

namespace kiv {

namespace {

// The position is kept relative to a container of the field's type where one holds it, so that an assignment can
// use an access of that width.
value* bitfield_component(value* object, int position, const field& member)
{
    int container = 8 * member.type->length;
    bool fits = container > 0 && container <= 64 && member.bitpos() % container + longest{member.bitsize} <= container;
    int bitpos = member.bitpos() % (fits ? container : 8);

    value* bits = allocate_value_lazy(bitfield_value_type(member));
    set_value_bitsize(bits, member.bitsize);
    set_value_bitpos(bits, bitpos);
    set_value_offset(bits, position + (member.bitpos() - bitpos) / 8);
    set_value_parent(bits, object);
    set_value_component_location(bits, object);
    if (!value_lazy(object))
        value_fetch_lazy(bits);
    return bits;
}

// The whole object is kept around the base, so that the base's own virtual bases can still be found.
value* base_component(value* object, type* base, int position)
{
    if (position < 0 || position + longest{base->length} > value_enclosing_type(object)->length) {
        if (value_lval_const(object) != lval_memory)
            throw_formatted_error("virtual baseclass botch");
        return value_at_lazy(base, checked_object_address(value_address(object), position));
    }
    value* part = value_copy(object);
    set_value_type(part, base);
    set_value_embedded_offset(part, position);
    set_value_component_location(part, object);
    set_value_modifiable(part, true);
    return part;
}

value* plain_component(value* object, type* member, int position)
{
    value* part;
    if (value_lazy(object)) {
        part = allocate_value_lazy(member);
    } else {
        part = allocate_value(member);
        value_contents_copy_raw(part, 0, object, position, member->length);
    }
    set_value_offset(part, value_offset(object) + position);
    set_value_component_location(part, object);
    set_value_optimized_out(part, !value_bits_valid(object, 8 * position, 8 * member->length));
    return part;
}

} // namespace

int base_class_offset(type* derived, int index, value* object, int position)
{
    if (!derived->base_is_virtual(index))
        return derived->fields()[index].bitpos() / 8;
    return baseclass_offset(derived, index, value_contents_for_printing(object), position, value_address(object),
                            object);
}

value* value_primitive_field(value* object, int offset, int fieldno, type* aggregate)
{
    aggregate = check_typedef(aggregate);
    const field& member = aggregate->fields()[fieldno];
    check_typedef(member.type);
    if (value_wholly_optimized_out(object))
        return allocate_optimized_out_value(member.type);

    int position = value_embedded_offset(object) + offset;
    if (member.bitsize)
        return bitfield_component(object, position, member);
    if (value_lazy(object) && value_lval_const(object) == lval_register)
        value_fetch_lazy(object); // only a whole register can be fetched
    if (fieldno < aggregate->n_baseclasses())
        return base_component(object, member.type, position + base_class_offset(aggregate, fieldno, object, position));
    return plain_component(object, member.type, position + member.bitpos() / 8);
}

value* value_field(value* object, int fieldno)
{
    return value_primitive_field(object, 0, fieldno, value_type(object));
}

type* bitfield_value_type(const field& member)
{
    type* declared = check_typedef(member.type);
    const std::uint32_t needed = std::bit_ceil((static_cast<std::uint32_t>(member.bitsize) + 7) / 8);
    if (declared->length <= sizeof(longest) || needed >= declared->length || !declared->owning_objfile())
        return member.type;
    type* shortened = copy_type(declared);
    shortened->length = needed;
    return shortened;
}

value* value_field_bitfield(type* aggregate, int fieldno, int offset, const value* whole)
{
    type* t = bitfield_value_type(aggregate->fields()[fieldno]);
    if (std::optional<longest> bits = unpack_value_field_as_long(aggregate, whole, offset, fieldno))
        return value_from_longest(t, *bits);
    value* unknown = allocate_value(t);
    mark_value_bytes_unavailable(unknown, 0, t->length);
    return unknown;
}

value* value_static_field(type* aggregate, int fieldno)
{
    const field& member = aggregate->fields()[fieldno];
    KIV_ASSERT(field_is_static(member));
    if (member.location_kind() == field_location_kind::physaddr)
        return value_at_lazy(member.type, member.physaddr());
    std::string_view name = text_or_empty(member.physname());
    if (symbol* variable = lookup_symbol(name, nullptr, VAR_DOMAIN).sym)
        return value_of_variable(variable, nullptr);
    minimal_symbol* variable = lookup_minimal_symbol(name);
    return variable ? value_at_lazy(member.type, variable->address) : nullptr;
}

value* value_method_field(value** object, const fn_field& method, type* class_type)
{
    std::string_view name = text_or_empty(method.physname);
    core_addr address;
    if (symbol* function = lookup_symbol(name, nullptr, VAR_DOMAIN).sym; function && function->aclass == LOC_BLOCK)
        address = function->function_block->start;
    else if (minimal_symbol* entry = lookup_minimal_symbol(name))
        address =
            kivarch_convert_from_func_ptr_addr(objfile_arch(msymbol_objfile(entry)), entry->address, &current_target);
    else
        return nullptr;

    if (object && class_type != value_type(*object))
        *object = value_ind(value_cast(lookup_pointer_type(class_type), value_address_of(*object)));
    value* function = value_zero(method.type, lval_memory);
    set_value_address(function, address);
    return function;
}

} // namespace kiv
