// The "zelk-v2" ABI of the older compilers, in which the pointers to the virtual table and to virtual bases are fields
// like any other, found through the debug information. It is the default until a program shows newer names.
#include "lang/cxx/abi.h"

#include "common/errors.h"
#include "lang/cxx/lookup.h"
#include "lang/demangle_settings.h"
#include "symtab/minimal_symbol.h"
#include "utility/text.h"
#include "value/arithmetic.h"
#include "value/arrays.h"
#include "value/members.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"
#include "value/type_ranking.h"

namespace kiv {
namespace {

// The fields of a table entry that is a structure.
constexpr int entry_adjustment_field = 0;
constexpr int entry_function_field = 2;

// Whether the name begins with PREFIX and a marker character.
bool has_marked_prefix(std::string_view name, std::string_view prefix)
{
    return name.starts_with(prefix) && is_name_marker_char(char_at(name, prefix.size()));
}

ctor_kind zelkv2_is_constructor_name(std::string_view name)
{
    const char third = char_at(name, 2);
    const bool matches = name.starts_with("__") && (is_digit(third) || third == 'Q' || third == 't');
    return matches || name.starts_with("__ct__") ? ctor_kind::complete_object : ctor_kind::none;
}

dtor_kind zelkv2_is_destructor_name(std::string_view name)
{
    const bool matches = has_marked_prefix(name, "_") && char_at(name, 2) == '_';
    return matches || name.starts_with("__dt__") ? dtor_kind::complete_object : dtor_kind::none;
}

bool zelkv2_is_vtable_name(std::string_view name)
{
    return has_marked_prefix(name, "_VT") || has_marked_prefix(name, "_vt") || name.starts_with("__vt_");
}

[[noreturn]] void reject_table()
{
    throw_formatted_error("I'm confused:  virtual function table has bad type");
}

value* table_entry(value* table_pointer, longest slot)
{
    const type* pointer_type = check_typedef(value_type(table_pointer));
    if (pointer_type->code() != TYPE_CODE_PTR)
        reject_table();
    if (check_typedef(pointer_type->target_type())->code() == TYPE_CODE_ARRAY)
        return value_subscript(value_ind(table_pointer), slot);
    return value_ind(value_pointer_add(table_pointer, slot));
}

value* zelkv2_virtual_fn_field(value*& object, const fn_field& method, type* declaring_class, int)
{
    type* context = method.fcontext ? method.fcontext : declaring_class;
    const auto vptr = get_vptr_fieldno(context);
    if (!vptr)
        reject_table();
    if (check_typedef(value_type(object)) != check_typedef(vptr->holder))
        object = value_ind(value_cast(lookup_pointer_type(vptr->holder), value_address_of(object)));

    value* entry = table_entry(value_primitive_field(object, 0, vptr->fieldno, vptr->holder), method.vtable_index());
    const type* entry_type = check_typedef(value_type(entry));
    if (entry_type->code() == TYPE_CODE_STRUCT && entry_type->nfields() > entry_function_field) {
        const longest adjustment = value_as_long(value_field(entry, entry_adjustment_field));
        object = value_at_lazy(value_type(object),
                               static_cast<core_addr>(value_as_address(value_address_of(object)) + adjustment));
        entry = value_field(entry, entry_function_field);
    } else if (entry_type->code() != TYPE_CODE_PTR) {
        reject_table();
    }
    return value_from_pointer(lookup_pointer_type(method.type), value_as_address(entry));
}

// The class that the linker's name for a table mentions: "NAME virtual table".
type* class_of_table(core_addr table)
{
    const minimal_symbol* label = lookup_minimal_symbol_by_pc(table);
    if (!label || !is_vtable_name(text_or_empty(label->name)))
        return nullptr;
    const auto demangled = demangle_name(label->name, demangle_params | demangle_ansi);
    return demangled ? cp_lookup_rtti_type(demangled->substr(0, demangled->find(' ')), nullptr) : nullptr;
}

runtime_type_info zelkv2_rtti_type(value* object)
{
    type* static_type = check_typedef(value_type(object));
    const auto vptr = static_type->code() == TYPE_CODE_STRUCT ? get_vptr_fieldno(static_type) : std::nullopt;
    if (!vptr)
        return {};
    runtime_type_info result{.uses_enclosing = check_typedef(vptr->holder) != static_type};
    value* table_pointer =
        value_field(result.uses_enclosing ? value_cast(vptr->holder, object) : object, vptr->fieldno);
    if (value_address(table_pointer) == 0 || !(result.type = class_of_table(value_as_address(table_pointer))))
        return {};

    if (result.type->n_baseclasses() <= 1) {
        result.full = true;
    } else if (const int base = result.type->vptr_fieldno(); base >= 0 && base < result.type->nfields()) {
        result.top = result.type->fields()[base].bitpos() / 8;
        result.full = result.top > 0 && result.type->length <= static_type->length;
    }
    return result;
}

bool is_pointer_to_virtual_base(const field& member, type* base)
{
    const std::string_view name = member.name_or_empty();
    return (has_marked_prefix(name, "_vb") || name.starts_with("__vb_")) && member.type->code() == TYPE_CODE_PTR &&
           class_types_same(member.type->target_type(), base);
}

int zelkv2_baseclass_offset(type* derived, int index, std::span<const byte> contents, int embedded_offset,
                            core_addr address, value* original)
{
    const field& base = derived->fields()[index];
    if (!derived->base_is_virtual(index))
        return base.bitpos() / 8;

    for (const field& member : derived->fields().subspan(derived->n_baseclasses())) {
        if (!is_pointer_to_virtual_base(member, base.type))
            continue;
        const int position = embedded_offset + member.bitpos() / 8;
        if (!value_bytes_available(original, position, static_cast<int>(member.type->length)))
            throw_error(error_code::not_available, "Virtual baseclass pointer is not available");
        const core_addr target = unpack_pointer(member.type, contents_part(contents, position, member.type->length));
        return static_cast<int>(target - (address + embedded_offset));
    }
    for (int later = index + 1; later < derived->n_baseclasses(); ++later)
        if (const int offset = zelkv2_baseclass_offset(derived, later, contents, embedded_offset, address, original))
            return offset;
    throw_formatted_error("Baseclass offset not found");
}

const cplus_abi_record zelk_v2_abi = {
    .short_name = "zelk-v2",
    .long_name = "Zelk Tovak++ Version 2 ABI",
    .doc = "Tovak++ Version 2 ABI",
    .is_constructor_name = zelkv2_is_constructor_name,
    .is_destructor_name = zelkv2_is_destructor_name,
    .is_vtable_name = zelkv2_is_vtable_name,
    .is_operator_name = [](std::string_view name) { return name.starts_with("operator"); },
    .virtual_fn_field = zelkv2_virtual_fn_field,
    .rtti_type = zelkv2_rtti_type,
    .baseclass_offset = zelkv2_baseclass_offset,
};

} // namespace

void _initialize_zelk_v2_abi()
{
    register_cp_abi(zelk_v2_abi);
    set_cp_abi_as_auto_default(zelk_v2_abi.short_name);
}

} // namespace kiv
