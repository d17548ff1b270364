// The storage of types, their rings of qualified variants, and the small queries on them.

#include "value/type.h"

#include "arch/kivarch.h"
#include "common/errors.h"
#include "common/stack_guard.h"
#include "symtab/objfile.h"
#include "value/type_lookup.h"
#include "value/type_ring.h"

#include <algorithm>
#include <limits>
#include <string>

namespace kiv {

namespace {

type* new_type(obstack& pool, std::variant<kivarch*, objfile*> owner)
{
    type* t = pool.make<type>();
    t->main_type = pool.make<type_core>();
    t->main_type->owner = owner;
    t->type_chain = t;
    return t;
}

discrete_bounds enumeration_bounds(type* enumeration)
{
    if (enumeration->fields().empty())
        return {0, -1};
    auto [lowest, highest] = std::ranges::minmax_element(enumeration->fields(), {}, &field::enumval);
    if (lowest->enumval() >= 0)
        enumeration->set_flags(TYPE_FLAG_UNSIGNED);
    return {lowest->enumval(), highest->enumval()};
}

std::optional<discrete_bounds> integer_bounds(std::uint32_t length, bool is_unsigned)
{
    if (length > sizeof(longest))
        return std::nullopt;
    if (length == 0)
        return discrete_bounds{0, 0};
    ulongest top_bit = ulongest{1} << (8 * length - 1);
    if (is_unsigned)
        return discrete_bounds{0, static_cast<longest>((top_bit - 1) | top_bit)};
    return discrete_bounds{static_cast<longest>(-top_bit), static_cast<longest>(top_bit - 1)};
}

} // namespace

type* alloc_type(objfile* owner)
{
    KIV_ASSERT(owner != nullptr);
    ++owner->stats.types;
    return new_type(owner->objfile_obstack, owner);
}

type* alloc_type_arch(kivarch* owner)
{
    KIV_ASSERT(owner != nullptr);
    return new_type(owner->pool, owner);
}

type* alloc_type_copy(const type* same_owner)
{
    objfile* file = same_owner->owning_objfile();
    return file ? alloc_type(file) : alloc_type_arch(get_type_arch(same_owner));
}

kivarch* get_type_arch(const type* t)
{
    objfile* file = t->owning_objfile();
    return file ? objfile_arch(file) : std::get<kivarch*>(t->main_type->owner);
}

byte_order type_byte_order(const type* t)
{
    return kivarch_byte_order(get_type_arch(t));
}

obstack& type_storage(const type* t)
{
    objfile* file = t->owning_objfile();
    return file ? file->objfile_obstack : get_type_arch(t)->pool;
}

std::span<field> allocate_type_fields(type* t, std::size_t count)
{
    return t->main_type->fields = type_storage(t).make_array<field>(count);
}

cplus_struct& allocate_cplus_struct_type(type* t)
{
    if (!t->own_cplus_stuff()) {
        t->main_type->specific_kind = TYPE_SPECIFIC_CPLUS_STUFF;
        t->main_type->type_specific = type_storage(t).make<cplus_struct>();
    }
    return *t->own_cplus_stuff();
}

kelda_aux_type& allocate_kelda_aux_type(type* t)
{
    if (!t->kelda_stuff()) {
        t->main_type->specific_kind = TYPE_SPECIFIC_KELDA_STUFF;
        t->main_type->type_specific = type_storage(t).make<kelda_aux_type>();
    }
    return *t->kelda_stuff();
}

void set_field_bit(type* owner, field_bits& bits, std::size_t index)
{
    if (index / 8 >= bits.bytes.size()) {
        std::span<byte> larger = type_storage(owner).make_array<byte>(std::max(index, owner->fields().size()) / 8 + 1);
        std::ranges::copy(bits.bytes, larger.begin());
        bits.bytes = larger;
    }
    bits.bytes[index / 8] |= 1 << index % 8;
}

void set_length_of_variants(type* t, std::uint32_t length)
{
    type* variant = t;
    do {
        variant->length = length;
        variant = variant->type_chain;
    } while (variant != t);
}

void leave_ring(type* variant)
{
    type* previous = variant;
    while (previous->type_chain != variant)
        previous = previous->type_chain;
    previous->type_chain = variant->type_chain;
    variant->type_chain = variant;
}

void join_ring(type* variant, type* member)
{
    variant->main_type = member->main_type;
    variant->length = member->length;
    variant->type_chain = member->type_chain;
    member->type_chain = variant;
}

void fill_deferred_contents(type_core& core)
{
    const deferred_contents* deferred = std::exchange(core.deferred, nullptr);
    try {
        deferred->fill(*deferred);
    } catch (...) {
        core.deferred = deferred;
        throw;
    }
}

void clear_type_core(type* t)
{
    *t->main_type = {.owner = t->main_type->owner};
}

void clear_type_main_part(type* t)
{
    clear_type_core(t);
    leave_ring(t);
}

void replace_type(type* replaced, type* source)
{
    *replaced->main_type = source->contents();
    type* variant = replaced;
    do {
        // Variants of different address classes may differ in length, which one description cannot express.
        KIV_ASSERT(!variant->has(TYPE_ADDRESS_CLASS_ALL));
        variant->length = source->length;
        variant = variant->type_chain;
    } while (variant != replaced);
    KIV_ASSERT(replaced->instance_flags == source->instance_flags);
}

type* make_qualified_type(type* t, unsigned instance_flags, type* storage)
{
    type* variant = t;
    do {
        if (variant->instance_flags == instance_flags)
            return variant;
        variant = variant->type_chain;
    } while (variant != t);

    if (storage) {
        KIV_ASSERT(t->owning_objfile() == storage->owning_objfile());
        leave_ring(storage);
    }
    variant = storage ? storage : type_storage(t).make<type>();
    join_ring(variant, t);
    variant->pointer_type = variant->reference_type = nullptr;
    variant->instance_flags = instance_flags;
    return variant;
}

type* make_cv_type(bool is_const, bool is_volatile, type* t, type** storage)
{
    unsigned flags = t->instance_flags & ~(TYPE_FLAG_CONST | TYPE_FLAG_VOLATILE);
    if (is_const)
        flags |= TYPE_FLAG_CONST;
    if (is_volatile)
        flags |= TYPE_FLAG_VOLATILE;
    type* variant = make_qualified_type(t, flags, storage ? *storage : nullptr);
    if (storage)
        *storage = variant;
    return variant;
}

type* make_type_with_address_space(type* t, unsigned space_flags)
{
    return make_qualified_type(t, (t->instance_flags & ~(TYPE_SPACE_ALL | TYPE_ADDRESS_CLASS_ALL)) | space_flags);
}

unsigned address_space_name_to_flags(kivarch* arch, std::string_view name)
{
    if (name == "code")
        return TYPE_FLAG_CODE_SPACE;
    if (name == "data")
        return TYPE_FLAG_DATA_SPACE;
    if (kivarch_address_class_name_to_type_flags_p(arch))
        if (std::optional<int> flags = kivarch_address_class_name_to_type_flags(arch, name))
            return *flags;
    throw_formatted_error("Unknown address space specifier: \"%s\"", name);
}

const char* address_space_flags_to_name(kivarch* arch, unsigned space_flags)
{
    if (space_flags & TYPE_FLAG_CODE_SPACE)
        return "code";
    if (space_flags & TYPE_FLAG_DATA_SPACE)
        return "data";
    if ((space_flags & TYPE_ADDRESS_CLASS_ALL) && kivarch_address_class_type_flags_to_name_p(arch))
        return kivarch_address_class_type_flags_to_name(arch, space_flags);
    return nullptr;
}

const char* type_tag_or_name(const type* t)
{
    return t->tagname() ? t->tagname() : t->name();
}

std::optional<discrete_bounds> get_discrete_bounds(type* t)
{
    t = check_typedef(t);
    switch (t->code()) {
    case TYPE_CODE_RANGE: return discrete_bounds{t->bounds()->low, t->bounds()->high};
    case TYPE_CODE_ENUM: return enumeration_bounds(t);
    case TYPE_CODE_BOOL: return discrete_bounds{0, 1};
    case TYPE_CODE_INT: return integer_bounds(t->length, t->is_unsigned());
    case TYPE_CODE_CHAR: return integer_bounds(t->length, true);
    default: return std::nullopt;
    }
}

std::optional<discrete_bounds> get_array_bounds(type* array, wanted_bounds wanted)
{
    type* index = array->index_type();
    if (!index)
        return std::nullopt;
    if (const range_bounds* range = check_typedef(index)->bounds())
        if ((range->low_undefined && wanted != wanted_bounds::high) ||
            (range->high_undefined && wanted != wanted_bounds::low))
            return std::nullopt;
    return get_discrete_bounds(index);
}

bool array_upper_bound_is_undefined(const type* array)
{
    const type* index = array->index_type();
    return index && index->bounds() && index->bounds()->high_undefined;
}

std::string wide_integer_text(wide_integer number)
{
    const bool negative = number < 0;
    __extension__ unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(number) : number;
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    return negative ? "-" + digits : digits;
}

wide_integer bounds_count(const discrete_bounds& bounds)
{
    return bounds.high < bounds.low ? 0 : wide_integer{bounds.high} - bounds.low + 1;
}

std::uint32_t array_length_for(type* array, wide_integer count, const type* element)
{
    // The count is below 2^65 and the element's length below 2^32, so their product is exact.
    const bool oversized = count > 0 && (element->has(TYPE_FLAG_OVERSIZED) ||
                                         count * element->length > std::numeric_limits<std::uint32_t>::max());
    if (oversized)
        array->set_flags(TYPE_FLAG_OVERSIZED);
    else
        array->clear_flags(TYPE_FLAG_OVERSIZED);
    return oversized || count <= 0 ? 0 : static_cast<std::uint32_t>(count * element->length);
}

void set_aggregate_length(type* aggregate, ulongest size)
{
    const bool oversized = size > std::numeric_limits<std::uint32_t>::max();
    aggregate->length = oversized ? 0 : static_cast<std::uint32_t>(size);
    aggregate->main_type->oversized_length = oversized ? size : 0;
    if (oversized)
        aggregate->set_flags(TYPE_FLAG_OVERSIZED);
    else
        aggregate->clear_flags(TYPE_FLAG_OVERSIZED);
}

// The limit is 2^127 - 1, a prime: no count above 1 multiplies to it exactly, so it always means a size past it.
wide_integer type_size(type* t)
{
    check_host_stack();
    t = check_typedef(t);
    if (!t->has(TYPE_FLAG_OVERSIZED))
        return t->length;
    if (t->is_struct_or_union())
        return t->main_type->oversized_length;
    if (t->code() == TYPE_CODE_SET) {
        const auto bounds = t->index_type() ? get_discrete_bounds(t->index_type()) : std::nullopt;
        return (bounds_count(bounds.value_or(discrete_bounds{})) + 7) / 8;
    }
    const wide_integer count = bounds_count(get_array_bounds(t).value_or(discrete_bounds{}));
    const wide_integer element = type_size(t->target_type());
    return count > 0 && element > type_size_past_limit / count ? type_size_past_limit : count * element;
}

std::string type_size_text(wide_integer size)
{
    return (size == type_size_past_limit ? "more than " : "") + wide_integer_text(size);
}

std::uint32_t checked_type_length(type* t)
{
    t = check_typedef(t);
    if (t->has(TYPE_FLAG_OVERSIZED)) {
        const char* kind = t->code() == TYPE_CODE_SET      ? "set"
                           : t->code() == TYPE_CODE_STRUCT ? "structure"
                           : t->code() == TYPE_CODE_UNION  ? "union"
                                                           : "array";
        throw_formatted_error("The size of this %s, %s bytes, does not fit in 32 bits.", kind,
                              type_size_text(type_size(t)));
    }
    return t->length;
}

std::string_view method_reference_qualifier(const type* function)
{
    return function->has(TYPE_FLAG_RVALUE_METHOD) ? " &&" : function->has(TYPE_FLAG_LVALUE_METHOD) ? " &" : "";
}

bool is_integral_type(type* t)
{
    switch (check_typedef(t)->code()) {
    case TYPE_CODE_ENUM:
    case TYPE_CODE_FLAGS:
    case TYPE_CODE_INT:
    case TYPE_CODE_RANGE:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_BOOL: return true;
    default: return false;
    }
}

bool is_scalar_type_recursive(type* t)
{
    check_host_stack();
    t = check_typedef(t);
    switch (t->code()) {
    case TYPE_CODE_ARRAY:
    case TYPE_CODE_STRING: {
        const range_bounds* range = t->nfields() == 1 ? t->index_type()->bounds() : nullptr;
        return range && range->low == range->high && is_scalar_type_recursive(t->target_type());
    }
    case TYPE_CODE_STRUCT: return t->nfields() == 1 && is_scalar_type_recursive(t->fields()[0].type);
    case TYPE_CODE_UNION: return std::ranges::all_of(t->fields(), is_scalar_type_recursive, &field::type);
    case TYPE_CODE_SET:
    case TYPE_CODE_BITSTRING: return false;
    default: return true;
    }
}

} // namespace kiv
