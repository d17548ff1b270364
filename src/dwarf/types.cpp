// Making the type that a DIE describes: all but arrays and aggregates.
#include "dwarf/types.h"

#include "arch/kivarch.h"
#include "common/errors.h"
#include "common/stack_guard.h"
#include "dwarf/aggregates.h"
#include "dwarf/array_types.h"
#include "dwarf/diagnostics.h"
#include "dwarf/die.h"
#include "dwarf/names.h"
#include "dwarf/per_objfile.h"
#include "dwarf/producer.h"
#include "lang/cxx/names.h"
#include "symtab/objfile.h"
#include "ui/ui_file.h"
#include "utility/text.h"
#include "value/builtin_types.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"

#include <cmath>

namespace kiv {
namespace {

type* known_type(const die_record* die)
{
    return find_die_type(die->unit->per_cu, die->offset);
}

// The name is not copied.
type* new_named_type(const die_record* die, type_code code, std::uint32_t length, unsigned flags, const char* name)
{
    type* made = init_type(code, length, flags, {}, die->unit->file());
    made->main_type->name = name;
    return made;
}

std::uint32_t byte_size_or(const die_record* die, std::uint32_t fallback)
{
    return static_cast<std::uint32_t>(die_number(die, DW_AT_byte_size, fallback));
}

bool has_character_types(const dwarf_loaded_unit& unit)
{
    return unit.is(language_number::ada) || unit.is(language_number::modula2) || unit.is(language_number::pascal) ||
           unit.is(language_number::fortran);
}

// A scale attribute is a signed number, whatever its form.
std::optional<longest> signed_constant(const attribute& given)
{
    if (!given.is_constant() || given.past_64_bits)
        return std::nullopt;
    const auto number = static_cast<longest>(given.number());
    switch (given.form) {
    case DW_FORM_data1: return static_cast<std::int8_t>(number);
    case DW_FORM_data2: return static_cast<std::int16_t>(number);
    case DW_FORM_data4: return static_cast<std::int32_t>(number);
    default: return number;
    }
}

// BASE to the power of EXPONENT as a fraction, or nothing for an exponent that no double can follow.
std::optional<fixed_point_small> power_small(double base, const attribute& exponent_attribute)
{
    const std::optional<longest> exponent = signed_constant(exponent_attribute);
    constexpr longest widest = 300;
    if (!exponent || *exponent < -widest || *exponent > widest)
        return std::nullopt;
    const double power = std::pow(base, static_cast<double>(*exponent < 0 ? -*exponent : *exponent));
    return *exponent < 0 ? fixed_point_small{1, power} : fixed_point_small{power, 1};
}

// DW_AT_small names a constant that holds the small as a fraction of two unsigned numbers.
std::optional<fixed_point_small> referenced_small(const die_record* die, const attribute& reference)
{
    if (!reference.is_reference())
        return std::nullopt;
    const die_record* constant = follow_die_reference(die, reference);
    if (!constant)
        return std::nullopt;
    const attribute* numerator = die_find_attribute(constant, DW_AT_GNU_numerator);
    const attribute* denominator = die_find_attribute(constant, DW_AT_GNU_denominator);
    if (!numerator || !denominator || !numerator->is_constant() || !denominator->is_constant() ||
        numerator->past_64_bits || denominator->past_64_bits || denominator->number() == 0)
        return std::nullopt;
    return fixed_point_small{static_cast<double>(numerator->number()), static_cast<double>(denominator->number())};
}

// A fixed-point type is an integer that is scaled: by a power of two, a power of ten or a fraction. One whose scale
// is missing or cannot be read keeps a scale without a denominator, so that its values are refused, not shown as the
// integers that they are not.
type* with_stated_small(const die_record* die, type* integer)
{
    std::optional<fixed_point_small> small;
    if (const attribute* binary = die_find_attribute(die, DW_AT_binary_scale))
        small = power_small(2, *binary);
    else if (const attribute* decimal = die_find_attribute(die, DW_AT_decimal_scale))
        small = power_small(10, *decimal);
    else if (const attribute* fraction = die_find_attribute(die, DW_AT_small))
        small = referenced_small(die, *fraction);
    allocate_kelda_aux_type(integer).stated_small = small.value_or(fixed_point_small{});
    return integer;
}

type* read_base_type(const die_record* die)
{
    const dwarf_loaded_unit& unit = *die->unit;
    const char* name = die_name(die);
    if (!name)
        complaint("DW_AT_name missing from DW_TAG_base_type");
    const std::uint32_t size = byte_size_or(die, 0);
    const auto make = [&](type_code code, unsigned flags = 0, type* target = nullptr) {
        type* made =
            new_named_type(die, code, size, flags | (text_or_empty(name) == "char" ? TYPE_FLAG_NOSIGN : 0u), name);
        made->main_type->target_type = target;
        return made;
    };
    const type_code character_code = has_character_types(unit) ? TYPE_CODE_CHAR : TYPE_CODE_INT;

    switch (const auto encoding = static_cast<std::uint32_t>(die_number(die, DW_AT_encoding))) {
    case DW_ATE_address: return make(TYPE_CODE_PTR, TYPE_FLAG_UNSIGNED, new_named_type(die, TYPE_CODE_VOID, 1, 0, {}));
    case DW_ATE_boolean: return make(TYPE_CODE_BOOL, TYPE_FLAG_UNSIGNED);
    case DW_ATE_complex_float: return make(TYPE_CODE_COMPLEX, 0, new_named_type(die, TYPE_CODE_FLT, size / 2, 0, {}));
    case DW_ATE_decimal_float: return make(TYPE_CODE_DECFLOAT);
    case DW_ATE_float: return make(TYPE_CODE_FLT);
    case DW_ATE_signed:
    case DW_ATE_UTF: return make(TYPE_CODE_INT);
    case DW_ATE_signed_char: return make(character_code);
    case DW_ATE_unsigned_char: return make(character_code, TYPE_FLAG_UNSIGNED);
    case DW_ATE_signed_fixed: return with_stated_small(die, make(TYPE_CODE_INT));
    case DW_ATE_unsigned_fixed: return with_stated_small(die, make(TYPE_CODE_INT, TYPE_FLAG_UNSIGNED));
    case DW_ATE_unsigned: {
        const bool is_character = unit.is(language_number::fortran) && text_or_empty(name).starts_with("character(");
        return make(is_character ? TYPE_CODE_CHAR : TYPE_CODE_INT, TYPE_FLAG_UNSIGNED);
    }
    default:
        const char* encoding_name = dwarf_type_encoding_name(encoding);
        complaint("unsupported DW_AT_encoding: '%s'", encoding_name ? encoding_name : "DW_ATE_<unknown>");
        // Its bits could mean anything: shown as an integer, they would be shown wrong.
        return make(TYPE_CODE_ERROR);
    }
}

type* read_tag_pointer_type(const die_record* die, type* target)
{
    type* pointer = lookup_pointer_type(target);
    const std::uint32_t size = byte_size_or(die, die->unit->header.address_size);
    const auto address_class = static_cast<int>(die_number(die, DW_AT_address_class));

    if (size != pointer->length || address_class != 0) {
        kivarch* arch = objfile_arch(die->unit->file());
        if (kivarch_address_class_type_flags_p(arch)) {
            const unsigned flags = kivarch_address_class_type_flags(arch, static_cast<int>(size), address_class);
            KIV_ASSERT((flags & ~TYPE_ADDRESS_CLASS_ALL) == 0);
            pointer = make_type_with_address_space(pointer, flags);
        } else if (size != pointer->length) {
            complaint("invalid pointer size %d", size);
        }
    }
    pointer->length = size;
    return pointer;
}

type* read_reference_type(const die_record* die, type* target)
{
    type* reference = lookup_reference_type(target);
    reference->length = byte_size_or(die, die->unit->header.address_size);
    return reference;
}

type* read_member_pointer_type(const die_record* die, type* member)
{
    type* owner = die_containing_class_type(die);
    const type* resolved = check_typedef(member);
    if (resolved->code() == TYPE_CODE_FUNC)
        return lookup_methodptr_type(method_type_from_function(owner, resolved));
    return resolved->code() == TYPE_CODE_METHOD ? lookup_methodptr_type(member) : lookup_memberptr_type(member, owner);
}

// It is the elements of an array that are const. The array types are copied, as others share them.
type* const_variant(type* base)
{
    if (base->code() != TYPE_CODE_ARRAY)
        return make_cv_type(true, base->is_volatile(), base);
    type* copy = copy_type(base);
    copy->main_type->target_type = const_variant(base->target_type());
    return copy;
}

bool is_prototyped(const die_record* die)
{
    const dwarf_loaded_unit& unit = *die->unit;
    return die_flag(die, DW_AT_prototyped) || unit.is_cplus_or_java() || unit.is(language_number::pascal) ||
           producer_is_realview(unit.producer);
}

bool is_object_parameter(const die_record* parameter, bool is_first)
{
    const char* name = die_name(parameter);
    if (const attribute* object = die_find_attribute(parameter->parent, DW_AT_object_pointer)) {
        // The attribute may come from a declaration, and then names the parameter of that.
        if (follow_die_reference(parameter->parent, *object)->parent == parameter->parent)
            return object->referenced_offset() == parameter->offset;
    }
    return name ? std::string_view(name) == "this" : is_first;
}

void read_parameter(field& parameter, const die_record* die, bool is_first)
{
    const dwarf_loaded_unit& unit = *die->unit;
    if (const attribute* artificial = die_find_attribute(die, DW_AT_artificial))
        parameter.artificial = artificial->number() != 0;
    else
        parameter.artificial = unit.is(language_number::java) && text_or_empty(die_name(die)) == "this";

    // Compilers differ on whether `this` is const, even between a declaration and its definition.
    type* declared = die_attribute_type(die);
    const bool needs_const = unit.is(language_number::cplus) && parameter.artificial && !declared->is_const() &&
                             is_object_parameter(die, is_first);
    parameter.type = needs_const ? make_cv_type(true, declared->is_volatile(), declared) : declared;
}

type* read_function_type(const die_record* die, type* result)
{
    type* function = lookup_function_type(result);
    if (is_prototyped(die))
        function->set_flags(TYPE_FLAG_PROTOTYPED);
    if (die_flag(die, DW_AT_rvalue_reference))
        function->set_flags(TYPE_FLAG_RVALUE_METHOD);
    else if (die_flag(die, DW_AT_reference))
        function->set_flags(TYPE_FLAG_LVALUE_METHOD);
    const unsigned usual = producer_is_ibm_opencl(die->unit->producer_text()) ? DW_CC_KIV_IBM_OpenCL : DW_CC_normal;
    function->func_info()->calling_convention = static_cast<unsigned>(die_number(die, DW_AT_calling_convention, usual));
    record_die_type(die, function); // a parameter may lead back to it

    std::size_t count = 0;
    for (const die_record* child : die->children()) {
        count += child->tag == DW_TAG_formal_parameter;
        if (child->tag == DW_TAG_unspecified_parameters)
            function->set_flags(TYPE_FLAG_VARARGS);
    }
    const std::span<field> parameters = allocate_type_fields(function, count);
    for (field& parameter : parameters)
        parameter.type = objfile_builtin_types(die->unit->file()).objfile_void;

    std::size_t index = 0;
    for (const die_record* child : die->children())
        if (child->tag == DW_TAG_formal_parameter) {
            read_parameter(parameters[index], child, index == 0);
            ++index;
        }
    return function;
}

// Whether `start` is, or is a typedef or array of, `wanted`: a type so defined in terms of itself has no length.
bool leads_to(const type* start, const type* wanted)
{
    for (; start; start = start->target_type()) {
        if (start->main_type == wanted->main_type)
            return true;
        if (start->code() != TYPE_CODE_TYPEDEF && start->code() != TYPE_CODE_ARRAY && start->code() != TYPE_CODE_RANGE)
            break;
    }
    return false;
}

type* read_typedef(die_record* die)
{
    const char* name = die_full_name(die);
    if (type* made_meanwhile = known_type(die))
        return made_meanwhile;

    type* alias = record_die_type(
        die, new_named_type(die, TYPE_CODE_TYPEDEF, 0, TYPE_FLAG_TARGET_STUB, function_qualified_type_name(die, name)));
    if (type* target = die_attribute_type(die); !leads_to(target, alias))
        alias->main_type->target_type = target;
    else
        complaint("Self-referential DW_TAG_typedef - DIE at 0x%x [in module %s]", die->offset, die->unit->module());
    note_type_name(die, name);
    return alias;
}

type* new_scope_type(const die_record* die, type_code code, const char* name)
{
    type* scope = new_named_type(die, code, 0, 0, name);
    scope->main_type->tagname = name;
    return scope;
}

type* read_module_type(const die_record* die)
{
    const char* name = die_name(die);
    if (!name)
        complaint("DW_TAG_module has no name, offset 0x%x", die->offset);
    return new_scope_type(die, TYPE_CODE_MODULE, name);
}

type* read_namespace_type(const die_record* die)
{
    if (die_record* extended = die_namespace_extension(die))
        return type_of_die(extended);

    const dwarf_loaded_unit& unit = *die->unit;
    bool anonymous = false;
    const std::string full_name =
        join_scope_names(die_scope_prefix(die), namespace_display_name(die, anonymous), name_kind::full, unit);
    return new_scope_type(die, TYPE_CODE_NAMESPACE, unit.dwarf.pool().copy_string(full_name));
}

using type_deriver = type* (*)(const die_record* die, type* target);

// How the type of such a DIE is made from the one that its DW_AT_type names; null if it is not of that kind.
type_deriver deriver_for(std::uint32_t tag)
{
    switch (tag) {
    case DW_TAG_array_type: return read_array_type;
    case DW_TAG_subrange_type: return read_subrange_type;
    case DW_TAG_set_type: return read_set_type;
    case DW_TAG_pointer_type: return read_tag_pointer_type;
    case DW_TAG_reference_type:
    case DW_TAG_rvalue_reference_type: return read_reference_type;
    case DW_TAG_ptr_to_member_type: return read_member_pointer_type;
    case DW_TAG_subroutine_type:
    case DW_TAG_subprogram:
    case DW_TAG_inlined_subroutine: return read_function_type;
    case DW_TAG_const_type: return [](const die_record*, type* base) { return const_variant(base); };
    case DW_TAG_volatile_type:
        return [](const die_record*, type* base) { return make_cv_type(base->is_const(), true, base); };
    case DW_TAG_restrict_type:
    case DW_TAG_atomic_type: return [](const die_record*, type* base) { return base; };
    default: return nullptr;
    }
}

type* read_type_die(die_record* die)
{
    if (const type_deriver derive = deriver_for(die->tag)) {
        type* target = die_attribute_type(die);
        type* made_meanwhile = known_type(die); // as happens when the target leads back to this DIE
        return made_meanwhile ? made_meanwhile : derive(die, target);
    }

    switch (die->tag) {
    case DW_TAG_class_type:
    case DW_TAG_structure_type:
    case DW_TAG_union_type:
    case DW_TAG_interface_type: return read_struct_type(die);
    case DW_TAG_enumeration_type: return read_enum_type(die);
    case DW_TAG_base_type: return read_base_type(die);
    case DW_TAG_string_type: return read_string_type(die);
    case DW_TAG_typedef: return read_typedef(die);
    case DW_TAG_module: return read_module_type(die);
    case DW_TAG_namespace: return read_namespace_type(die);
    case DW_TAG_unspecified_type: return new_named_type(die, TYPE_CODE_VOID, 0, 0, die_name(die));
    default: complaint("unexpected tag in read_type_die: '%s'", printable_tag(die->tag)); return nullptr;
    }
}

// Looking here first saves loading the unit that the DIE is in.
type* known_referenced_type(const die_record* die, const attribute& reference)
{
    const dwarf_loaded_unit& unit = *die->unit;
    if (reference.is_reference())
        return find_die_type(unit.per_cu, reference.referenced_offset());
    if (reference.is_signature()) {
        const signatured_type& target = referenced_type_unit(die, reference);
        return target.expanded ? find_die_type(target, target.type_offset_in_section) : nullptr;
    }
    print_die_summary(*std_err_stream, 0, die);
    throw_formatted_error("Dwarf Error: Bad type attribute %s [in module %s]", printable_attribute(reference.name),
                          unit.module());
}

} // namespace

type* find_die_type(const dwarf2_per_cu& unit, dwarf_offset offset)
{
    return unit.die_types.find(offset);
}

type* record_die_type(const die_record* die, type* made)
{
    type*& recorded = die->unit->per_cu.die_types[die->offset];
    if (recorded && recorded != made)
        complaint("A problem internal to KIV: DIE 0x%x has type already set", die->offset);
    return recorded = made;
}

type* type_of_die(die_record* die)
{
    if (type* known = known_type(die))
        return known;
    check_host_stack();
    type* made = read_type_die(die);
    return made ? record_die_type(die, made) : nullptr;
}

type* type_of_die(die_record* die, const char*& physname)
{
    take_type_physname(die);
    type* made = type_of_die(die);
    physname = take_type_physname(die);
    return made;
}

type* lookup_die_type(const die_record* die, const attribute& reference)
{
    type* found = known_referenced_type(die, reference);
    if (!found)
        found = type_of_die(follow_die_sig(die, reference));
    if (found)
        return found;

    const dwarf_loaded_unit& unit = *die->unit;
    const std::string name =
        string_printf("<unknown type in %s, CU 0x%x, DIE 0x%x>", unit.module(), unit.header.offset, die->offset);
    return init_type(TYPE_CODE_ERROR, 0, 0, name, unit.file());
}

type* die_attribute_type(const die_record* die)
{
    const attribute* reference = die_find_attribute(die, DW_AT_type);
    return reference ? lookup_die_type(die, *reference) : objfile_builtin_types(die->unit->file()).objfile_void;
}

type* die_containing_class_type(const die_record* die)
{
    const attribute* reference = die_find_attribute(die, DW_AT_containing_type);
    if (!reference)
        throw_formatted_error("Dwarf Error: Problem turning containing type into kiv type [in module %s]",
                              die->unit->module());
    return lookup_die_type(die, *reference);
}

void attach_descriptive_type(type* described, const die_record* die)
{
    if (const attribute* reference = die_find_attribute(die, DW_AT_GNAT_descriptive_type)) {
        type* descriptive = lookup_die_type(die, *reference);
        allocate_kelda_aux_type(described).descriptive_type = descriptive;
    }
}

type* method_type_from_function(type* owner, const type* function)
{
    type* method = alloc_type_copy(function);
    smash_to_method_type(method, owner, function->target_type(), function->fields(), function->has(TYPE_FLAG_VARARGS));
    method->set_flags(function->main_type->flags & (TYPE_FLAG_LVALUE_METHOD | TYPE_FLAG_RVALUE_METHOD));
    return method;
}

} // namespace kiv
