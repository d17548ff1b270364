// Constructors of derived, array and composite types.

#include "value/type_builders.h"

#include "arch/kivarch.h"
#include "common/errors.h"
#include "lang/cxx/abi.h"
#include "utility/float_format.h"
#include "value/builtin_types.h"
#include "value/target_float.h"
#include "value/type_lookup.h"
#include "value/type_ring.h"

#include <algorithm>
#include <limits>

namespace kiv {

namespace {

// A type must not outlive those it is made of, so one that an object file owns decides.
const type* shorter_lived(const type* preferred, const type* other)
{
    return !preferred->owning_objfile() && other && other->owning_objfile() ? other : preferred;
}

const char* copy_name(const type* owner, std::string_view name)
{
    return name.empty() ? nullptr : type_storage(owner).copy_string(name);
}

std::uint32_t pointer_length(const type* target)
{
    return kivarch_ptr_bit(get_type_arch(target)) / 8;
}

type* make_indirect_type(type* target, type** cell, type_code code, type* type::*cache)
{
    type* made = cell ? *cell : nullptr;
    if (!made && target->*cache) {
        made = target->*cache;
    } else {
        if (made)
            clear_type_core(made);
        else
            made = alloc_type_copy(target);
        made->main_type->code = code;
        made->main_type->target_type = target;
        if (code == TYPE_CODE_PTR)
            made->set_flags(TYPE_FLAG_UNSIGNED);
        set_length_of_variants(made, pointer_length(target));
        target->*cache = made;
    }
    if (cell)
        *cell = made;
    return made;
}

void smash(type* t, type_code code, type* target, std::uint32_t length)
{
    clear_type_main_part(t);
    t->main_type->code = code;
    t->main_type->target_type = target;
    t->length = length;
}

void give_function_record(type* function)
{
    function->main_type->specific_kind = TYPE_SPECIFIC_FUNC;
    function->main_type->type_specific = type_storage(function).make<func_type_info>();
}

type* arch_scalar_type(kivarch* arch, type_code code, int bits, bool is_unsigned, std::string_view name)
{
    type* t = arch_type(arch, code, bits / 8, name);
    if (is_unsigned)
        t->set_flags(TYPE_FLAG_UNSIGNED);
    return t;
}

} // namespace

type* make_pointer_type(type* target, type** cell)
{
    return make_indirect_type(target, cell, TYPE_CODE_PTR, &type::pointer_type);
}

type* make_reference_type(type* target, type** cell)
{
    return make_indirect_type(target, cell, TYPE_CODE_REF, &type::reference_type);
}

type* make_function_type(type* result, type** cell)
{
    type* function = cell && *cell ? *cell : alloc_type_copy(result);
    smash(function, TYPE_CODE_FUNC, result, 1);
    give_function_record(function);
    if (cell)
        *cell = function;
    return function;
}

type* lookup_pointer_type(type* target)
{
    return make_pointer_type(target, nullptr);
}

type* lookup_reference_type(type* target)
{
    return make_reference_type(target, nullptr);
}

type* lookup_function_type(type* result)
{
    return make_function_type(result, nullptr);
}

type* lookup_function_type_with_arguments(type* result, std::span<type* const> parameters)
{
    const type* owner = result;
    for (const type* parameter : parameters)
        owner = shorter_lived(owner, parameter);
    type* function = alloc_type_copy(owner);
    make_function_type(result, &function);

    if (!parameters.empty() && !parameters.back()) {
        parameters = parameters.first(parameters.size() - 1);
        function->set_flags(TYPE_FLAG_VARARGS);
    } else if (!parameters.empty() && check_typedef(parameters.back())->code() == TYPE_CODE_VOID) {
        if (parameters.size() > 1)
            throw_formatted_error("'void' invalid as parameter type");
        parameters = {};
        function->set_flags(TYPE_FLAG_PROTOTYPED);
    }
    std::span<field> fields = allocate_type_fields(function, parameters.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i].type = parameters[i];
    return function;
}

void smash_to_method_type(type* t, type* domain, type* result, std::span<field> parameters, bool varargs)
{
    smash(t, TYPE_CODE_METHOD, result, 1);
    t->main_type->vptr_basetype = domain;
    t->main_type->fields = parameters;
    if (varargs)
        t->set_flags(TYPE_FLAG_VARARGS);
}

void smash_to_memberptr_type(type* t, type* domain, type* member)
{
    smash(t, TYPE_CODE_MEMBERPTR, member, pointer_length(member));
    t->main_type->vptr_basetype = domain;
}

void smash_to_methodptr_type(type* t, type* method)
{
    smash(t, TYPE_CODE_METHODPTR, method, cp_abi_method_ptr_size(method));
    t->main_type->vptr_basetype = method->domain_type();
}

type* make_stub_method_type(type* result)
{
    type* method = alloc_type_copy(result);
    smash(method, TYPE_CODE_METHOD, result, 1);
    method->set_flags(TYPE_FLAG_STUB);
    return method;
}

type* lookup_memberptr_type(type* member, type* domain)
{
    type* pointer = alloc_type_copy(shorter_lived(member, domain));
    smash_to_memberptr_type(pointer, domain, member);
    return pointer;
}

type* lookup_methodptr_type(type* method)
{
    type* pointer = alloc_type_copy(method);
    smash_to_methodptr_type(pointer, method);
    return pointer;
}

type* lookup_method_type(type* function, type* domain)
{
    const type* resolved = check_typedef(function);
    type* method = alloc_type_copy(shorter_lived(function, domain));
    const std::span<field> parameters = allocate_type_fields(method, resolved->fields().size());
    std::ranges::copy(resolved->fields(), parameters.begin());
    smash_to_method_type(method, domain, resolved->target_type(), parameters, resolved->has(TYPE_FLAG_VARARGS));
    if (resolved->has(TYPE_FLAG_PROTOTYPED))
        method->set_flags(TYPE_FLAG_PROTOTYPED);
    return method;
}

type* create_range_type(type* result, type* index, longest low, longest high)
{
    if (!result)
        result = alloc_type_copy(index);
    result->main_type->code = TYPE_CODE_RANGE;
    result->main_type->target_type = index;
    if (index->is_stub())
        result->set_flags(TYPE_FLAG_TARGET_STUB);
    else
        result->length = check_typedef(index)->length;
    result->main_type->bounds = type_storage(result).make<range_bounds>();
    *result->bounds() = {.low = low, .high = high};
    if (low >= 0)
        result->set_flags(TYPE_FLAG_UNSIGNED);
    return result;
}

type* create_array_type(type* result, type* element, type* range)
{
    if (!result)
        result = alloc_type_copy(shorter_lived(range, element));
    result->main_type->code = TYPE_CODE_ARRAY;
    result->main_type->target_type = element;
    result->main_type->vptr_fieldno = -1;
    allocate_type_fields(result, 1)[0].type = range;

    const wide_integer count = bounds_count(get_discrete_bounds(range).value_or(discrete_bounds{}));
    result->length = array_length_for(result, count, check_typedef(element));
    if (result->length == 0)
        result->set_flags(TYPE_FLAG_TARGET_STUB);
    return result;
}

type* create_string_type(type* result, type* character, type* range)
{
    result = create_array_type(result, character, range);
    result->main_type->code = TYPE_CODE_STRING;
    return result;
}

type* create_set_type(type* result, type* domain)
{
    if (!result)
        result = alloc_type_copy(domain);
    result->main_type->code = TYPE_CODE_SET;
    allocate_type_fields(result, 1)[0].type = domain;
    if (!domain->is_stub()) {
        discrete_bounds bounds = get_discrete_bounds(domain).value_or(discrete_bounds{});
        const wide_integer bytes = (bounds_count(bounds) + 7) / 8;
        if (bytes > std::numeric_limits<std::uint32_t>::max())
            result->set_flags(TYPE_FLAG_OVERSIZED);
        else
            result->length = static_cast<std::uint32_t>(bytes);
        if (bounds.low >= 0)
            result->set_flags(TYPE_FLAG_UNSIGNED);
    }
    return result;
}

type* lookup_array_range_type(type* element, longest low, longest high)
{
    type* index = arch_builtin_types(get_type_arch(element)).builtin_int;
    return create_array_type(nullptr, element, create_range_type(alloc_type_copy(element), index, low, high));
}

type* lookup_string_range_type(type* character, longest low, longest high)
{
    type* string = lookup_array_range_type(character, low, high);
    string->main_type->code = TYPE_CODE_STRING;
    return string;
}

void make_vector_type(type* array)
{
    type* innermost = array;
    while (innermost->target_type()->code() == TYPE_CODE_ARRAY)
        innermost = innermost->target_type();
    type* lane = innermost->target_type();
    if (lane->code() == TYPE_CODE_INT)
        innermost->main_type->target_type = make_qualified_type(lane, lane->instance_flags | TYPE_NOTTEXT);
    array->set_flags(TYPE_FLAG_VECTOR);
}

type* init_vector_type(type* element, int count)
{
    type* vector = lookup_array_range_type(element, 0, count - 1);
    make_vector_type(vector);
    return vector;
}

type* init_type(type_code code, std::uint32_t length, unsigned core_flags, std::string_view name, objfile* owner)
{
    KIV_ASSERT(!(core_flags & (TYPE_FLAG_MIN - 1)));
    type* t = alloc_type(owner);
    t->length = length;
    t->main_type->code = code;
    t->main_type->name = copy_name(t, name);
    t->set_flags(core_flags);
    if (name == "char")
        t->set_flags(TYPE_FLAG_NOSIGN);

    if (t->is_struct_or_union() || code == TYPE_CODE_NAMESPACE)
        t->main_type->specific_kind = TYPE_SPECIFIC_CPLUS_STUFF;
    else if (code == TYPE_CODE_FLT)
        t->main_type->specific_kind = TYPE_SPECIFIC_FLOATFORMAT;
    else if (code == TYPE_CODE_FUNC)
        give_function_record(t);
    return t;
}

type* arch_type(kivarch* arch, type_code code, std::uint32_t length, std::string_view name)
{
    type* t = alloc_type_arch(arch);
    t->length = length;
    t->main_type->code = code;
    t->main_type->name = copy_name(t, name);
    return t;
}

type* arch_integer_type(kivarch* arch, int bits, bool is_unsigned, std::string_view name)
{
    type* t = arch_scalar_type(arch, TYPE_CODE_INT, bits, is_unsigned, name);
    if (name == "char")
        t->set_flags(TYPE_FLAG_NOSIGN);
    return t;
}

type* arch_character_type(kivarch* arch, int bits, bool is_unsigned, std::string_view name)
{
    return arch_scalar_type(arch, TYPE_CODE_CHAR, bits, is_unsigned, name);
}

type* arch_boolean_type(kivarch* arch, int bits, bool is_unsigned, std::string_view name)
{
    return arch_scalar_type(arch, TYPE_CODE_BOOL, bits, is_unsigned, name);
}

type* arch_float_type(kivarch* arch, int bits, std::string_view name, const floatformat_pair* formats)
{
    if (bits == -1) {
        KIV_ASSERT(formats && formats->big && formats->little);
        bits = formats->big->totalsize;
    }
    KIV_ASSERT(bits >= 0);
    type* t = arch_type(arch, TYPE_CODE_FLT, bits / 8, name);
    t->main_type->type_specific = formats;
    return t;
}

type* arch_complex_type(kivarch* arch, std::string_view name, type* component)
{
    type* t = arch_type(arch, TYPE_CODE_COMPLEX, 2 * component->length, name);
    t->main_type->target_type = component;
    return t;
}

type* arch_flags_type(kivarch* arch, std::string_view name, int length)
{
    type* t = arch_scalar_type(arch, TYPE_CODE_FLAGS, 8 * length, true, name);
    allocate_type_fields(t, 8 * length);
    return t;
}

void append_flags_type_flag(type* flags, int bitpos, std::string_view name)
{
    KIV_ASSERT(flags->code() == TYPE_CODE_FLAGS);
    KIV_ASSERT(bitpos >= 0 && bitpos < flags->nfields());
    field& bit = flags->fields()[bitpos];
    bit.name = copy_name(flags, name);
    bit.set_bitpos(bit.name ? bitpos : -1);
}

type* arch_composite_type(kivarch* arch, std::string_view tag, type_code code)
{
    KIV_ASSERT(code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION);
    type* t = arch_type(arch, code, 0, {});
    t->main_type->tagname = copy_name(t, tag);
    t->main_type->specific_kind = TYPE_SPECIFIC_CPLUS_STUFF;
    return t;
}

field& append_composite_type_field_raw(type* composite, std::string_view name, type* member)
{
    std::span<field> earlier = composite->fields();
    std::span<field> fields = allocate_type_fields(composite, earlier.size() + 1);
    std::ranges::copy(earlier, fields.begin());
    return fields.back() = {.type = member, .name = type_storage(composite).copy_string(name)};
}

void append_composite_type_field_aligned(type* composite, std::string_view name, type* member, int alignment)
{
    field& added = append_composite_type_field_raw(composite, name, member);
    if (composite->code() == TYPE_CODE_UNION) {
        composite->length = std::max(composite->length, member->length);
        return;
    }
    composite->length += member->length;
    if (composite->nfields() == 1)
        return;

    const field& previous = composite->fields()[composite->nfields() - 2];
    int position = previous.bitpos() + 8 * previous.type->length;
    int excess = alignment ? position % (8 * alignment) : 0;
    int padding = excess ? 8 * alignment - excess : 0;
    added.set_bitpos(position + padding);
    composite->length += padding / 8;
}

void append_composite_type_field(type* composite, std::string_view name, type* member)
{
    append_composite_type_field_aligned(composite, name, member, 0);
}

type* copy_type(const type* source)
{
    KIV_ASSERT(source->owning_objfile());
    type* copy = alloc_type_copy(source);
    *copy->main_type = source->contents();
    copy->instance_flags = source->instance_flags;
    copy->length = source->length;
    return copy;
}

} // namespace kiv
