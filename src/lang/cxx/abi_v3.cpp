// The "zelk-v3" ABI: the object layout of the Itanium C++ ABI.
//
// An object of a dynamic class begins with a pointer into a virtual table, whatever the debug information says.
// Counted in words from the place it points to, the table holds:
//
//     ... -3   the offsets of the virtual bases
//         -2   the offset from this object to the top of the complete one
//         -1   the type information
//      0 ...   the virtual functions
#include "lang/cxx/abi.h"

#include "arch/kivarch.h"
#include "arch/target_integers.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/stack_guard.h"
#include "frame/frame.h"
#include "lang/c/c_language.h"
#include "lang/c/type_printer.h"
#include "lang/cxx/lookup.h"
#include "lang/demangle_settings.h"
#include "symtab/objfile.h"
#include "ui/output.h"
#include "utility/demangle/itanium.h"
#include "utility/text.h"
#include "value/builtin_types.h"
#include "value/members.h"
#include "value/memory.h"
#include "value/print.h"
#include "value/print_address.h"
#include "value/scalars.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <map>

namespace kiv {
namespace {

constexpr int offset_to_top_slot = -2;

int word_size(kivarch* arch)
{
    return kivarch_ptr_bit(arch) / 8;
}

const char* class_name(const type* t)
{
    const char* name = type_tag_or_name(t);
    return name ? name : "<unnamed type>";
}

// The highest slot that the class's own methods use, or -1.
int last_virtual_slot(const type* t)
{
    int last = -1;
    for (const fn_fieldlist& group : t->method_groups())
        for (const fn_field& method : group.overloads)
            if (method.is_virtual())
                last = std::max(last, static_cast<int>(method.vtable_index()));
    return last;
}

// Whether objects of the type have a virtual table.
bool zelkv3_dynamic_class(type* t)
{
    t = check_typedef(t);
    if (t->code() != TYPE_CODE_STRUCT || !t->own_cplus_stuff())
        return false;
    dynamic_class& known = t->own_cplus_stuff()->is_dynamic;
    if (known == dynamic_class::unknown) {
        check_host_stack();
        bool dynamic = last_virtual_slot(t) >= 0;
        for (int i = 0; !dynamic && i < t->n_baseclasses(); ++i)
            dynamic = t->base_is_virtual(i) || zelkv3_dynamic_class(t->fields()[i].type);
        known = dynamic ? dynamic_class::yes : dynamic_class::no;
    }
    return known == dynamic_class::yes;
}

// The virtual table of one object. It is read through values, so that what a trace frame lacks is "not available".
class virtual_table {
public:
    virtual_table(type* dynamic_class, core_addr object)
        : arch_(get_type_arch(dynamic_class)), pointer_type_(arch_builtin_types(arch_).builtin_data_pointer),
          address_point_(value_as_address(value_at(pointer_type_, object)))
    {}

    explicit virtual_table(value* object)
        : virtual_table(value_type(object), value_as_address(value_address_of(object)))
    {}

    core_addr slot_address(longest slot) const
    {
        return static_cast<core_addr>(address_point_ + slot * word_size(arch_));
    }

    int offset_in(longest slot) const
    {
        const auto word = value_contents(value_at(pointer_type_, slot_address(slot)));
        return static_cast<int>(extract_signed_integer(word, kivarch_byte_order(arch_)));
    }

    // What a pointer to the function would hold.
    core_addr function_in(longest slot) const
    {
        if (kivarch_vtable_function_descriptors(arch_))
            return slot_address(slot);
        return value_as_address(value_at(pointer_type_, slot_address(slot)));
    }

private:
    kivarch* arch_;
    type* pointer_type_;
    core_addr address_point_;
};

value* zelkv3_get_virtual_fn(value* object, type* method_type, longest slot)
{
    if (!zelkv3_dynamic_class(value_type(object)))
        throw_formatted_error("This object does not have a virtual function table");
    return value_from_pointer(lookup_pointer_type(method_type), virtual_table(object).function_in(slot));
}

value* zelkv3_virtual_fn_field(value*& object, const fn_field& method, type* declaring_class, int)
{
    type* object_class = check_typedef(value_type(object));
    if (object_class->code() != TYPE_CODE_STRUCT)
        throw_formatted_error("Only classes can have virtual functions.");
    // The slot is one of the table of the class that declares the method, and so must "this" be.
    if (declaring_class && declaring_class != object_class)
        object = value_cast(declaring_class, object);
    return zelkv3_get_virtual_fn(object, method.type, method.vtable_index());
}

// In place of a virtual base's position, the symbol reader records where in the table its offset is.
int zelkv3_baseclass_offset(type* derived, int index, std::span<const byte>, int embedded_offset, core_addr address,
                            value*)
{
    const int position = derived->fields()[index].bitpos() / 8;
    if (!derived->base_is_virtual(index) || derived->cplus_stuff().is_java)
        return position;

    const int word = word_size(get_type_arch(derived));
    if (position >= offset_to_top_slot * word)
        throw_formatted_error("Expected a negative vbase offset (old compiler?)");
    if (position % word != 0)
        throw_formatted_error("Misaligned vbase offset.");
    return virtual_table(derived, address + embedded_offset).offset_in(position / word);
}

// The linker's name for the table tells the class.
runtime_type_info zelkv3_rtti_type(value* object)
{
    type* static_type = check_typedef(value_type(object));
    if (!zelkv3_dynamic_class(static_type) || static_type->cplus_stuff().is_java)
        return {};
    const virtual_table table(object);
    const minimal_symbol* label = lookup_minimal_symbol_by_pc(table.slot_address(offset_to_top_slot));
    if (!label)
        return {};

    std::string_view name = text_or_empty(symbol_demangled_name(label));
    if (!consume_prefix(name, "vtable for ")) {
        report_warning("can't find linker symbol for virtual table for `%s' value", class_name(static_type));
        if (!name.empty())
            report_warning("  found `%s' instead", name);
        return {};
    }
    type* real_type = cp_lookup_rtti_type(name, nullptr);
    if (!real_type)
        return {};
    const int top = static_cast<int>(-longest{table.offset_in(offset_to_top_slot)});
    const bool full = top == value_embedded_offset(object) && value_enclosing_type(object)->length >= real_type->length;
    return {.type = real_type, .full = full, .top = top};
}

// Pointers to methods: two words, one of which lends its lowest bit to the flag for a virtual method.

struct method_pointer {
    bool is_virtual;
    core_addr address; // unless it is virtual
    longest offset;    // into the virtual table, if it is
    longest adjustment;
};

method_pointer zelkv3_decode_method_ptr(kivarch* arch, std::span<const byte> contents)
{
    const std::size_t word = word_size(arch);
    const byte_order order = kivarch_byte_order(arch);
    const auto first_word = contents_part(contents, 0, word);
    const core_addr address = extract_typed_address(first_word, arch_builtin_types(arch).builtin_function_pointer);
    const longest first = extract_signed_integer(first_word, order);
    const longest second = extract_signed_integer(contents_part(contents, word, word), order);
    if (kivarch_vbit_in_delta(arch))
        return {(second & 1) != 0, address, first, second >> 1};
    return {(first & 1) != 0, address, first & ~1, second};
}

int zelkv3_method_ptr_size(type* method_type)
{
    return 2 * word_size(get_type_arch(method_type));
}

void zelkv3_make_method_ptr(type* pointer_type, std::span<byte> contents, core_addr target, bool is_virtual)
{
    kivarch* arch = get_type_arch(pointer_type);
    const std::size_t word = word_size(arch);
    const bool flag_in_second = kivarch_vbit_in_delta(arch);
    const ulongest first = is_virtual ? target * word + !flag_in_second : target;
    store_unsigned_integer(writable_contents_part(contents, 0, word), kivarch_byte_order(arch), first);
    store_unsigned_integer(writable_contents_part(contents, word, word), kivarch_byte_order(arch),
                           is_virtual && flag_in_second);
}

// The method in that slot of the table of the subobject that lies ADJUSTMENT bytes into the class.
const fn_field* find_virtual_method(type* t, longest slot, longest adjustment)
{
    check_host_stack();
    t = check_typedef(t);
    for (int group = 0; adjustment == 0 && group < std::ssize(t->method_groups()); ++group) {
        check_stub_method_group(t, group);
        for (const fn_field& method : t->method_groups()[group].overloads)
            if (method.is_virtual() && method.vtable_index() == slot)
                return &method;
    }
    for (int i = 0; i < t->n_baseclasses(); ++i) {
        const field& base = t->fields()[i];
        const longest inside = adjustment - base.bitpos() / 8;
        if (!t->base_is_virtual(i) && inside >= 0 && inside < check_typedef(base.type)->length)
            if (const fn_field* method = find_virtual_method(base.type, slot, inside))
                return method;
    }
    return nullptr;
}

void zelkv3_print_method_ptr(std::span<const byte> contents, type* pointer_type, ui_file& stream)
{
    kivarch* arch = get_type_arch(pointer_type);
    const method_pointer pointer = zelkv3_decode_method_ptr(arch, contents);
    if (!pointer.is_virtual && pointer.address == 0)
        return filtered_fputs("NULL", stream);

    if (pointer.is_virtual) {
        const longest slot = pointer.offset / word_size(arch);
        if (const fn_field* method = find_virtual_method(pointer_type->domain_type(), slot, pointer.adjustment)) {
            const std::string name(text_or_empty(method->physname));
            return filtered_fprintf(stream, "&virtual %s",
                                    demangle_name(name, demangle_params | demangle_ansi).value_or(name));
        }
        filtered_fprintf(stream, "&virtual table offset %d", pointer.offset);
    } else {
        filtered_fputs("(", stream);
        c_print_type(pointer_type, "", stream, -1, 0);
        filtered_fputs(") ", stream);
        print_address_demangled(get_user_print_options(), arch, pointer.address, stream, demangle);
    }
    if (pointer.adjustment != 0)
        filtered_fprintf(stream, ", this adjustment %d", pointer.adjustment);
}

value* zelkv3_method_ptr_to_value(value*& object_pointer, value* method)
{
    type* pointer_type = check_typedef(value_type(method));
    type* method_type = pointer_type->target_type();
    kivarch* arch = get_type_arch(pointer_type);
    const method_pointer pointer = zelkv3_decode_method_ptr(arch, value_contents(method));

    type* class_pointer = lookup_pointer_type(pointer_type->domain_type());
    const core_addr object = value_as_address(value_cast(class_pointer, object_pointer));
    object_pointer = value_from_pointer(class_pointer, static_cast<core_addr>(object + pointer.adjustment));
    if (!pointer.is_virtual)
        return value_from_pointer(lookup_pointer_type(method_type), pointer.address);
    return zelkv3_get_virtual_fn(value_at_lazy(pointer_type->domain_type(), value_as_address(object_pointer)),
                                 method_type, pointer.offset / word_size(arch));
}

// "info vtbl".

// The classes that lie at one address share one table.
struct table_owner {
    value* subobject;
    int last_slot;
};

void collect_table_owners(value* subobject, std::map<core_addr, table_owner>& owners)
{
    type* t = check_typedef(value_type(subobject));
    if (!zelkv3_dynamic_class(t))
        return;
    check_host_stack();
    const core_addr address = value_address(subobject) + value_embedded_offset(subobject);
    table_owner& owner = owners.try_emplace(address, table_owner{subobject, -1}).first->second;
    owner.last_slot = std::max(owner.last_slot, last_virtual_slot(t));
    for (int i = 0; i < t->n_baseclasses(); ++i)
        collect_table_owners(value_field(subobject, i), owners);
}

void print_one_vtable(core_addr address, const table_owner& owner)
{
    type* t = check_typedef(value_type(owner.subobject));
    kivarch* arch = get_type_arch(t);
    const virtual_table table(owner.subobject);
    filtered_printf("vtable for '%s' @ %s (subobject @ %s):\n", class_name(t),
                    format_target_address(arch, table.slot_address(0)), format_target_address(arch, address));
    for (int slot = 0; slot <= owner.last_slot; ++slot) {
        check_quit();
        filtered_printf("[%d]: ", slot);
        try {
            print_function_pointer(get_user_print_options(), arch, table.function_in(slot), *std_out_stream);
        } catch (const error_exception& failure) {
            filtered_printf("<error: %s>", failure.message);
        }
        filtered_puts("\n");
    }
}

void zelkv3_print_vtable(value* object)
{
    object = coerce_ref(object);
    type* t = check_typedef(value_type(object));
    if (t->code() == TYPE_CODE_PTR && zelkv3_dynamic_class(t->target_type()))
        object = value_ind(object);
    if (!zelkv3_dynamic_class(value_type(object)))
        return filtered_puts("This object does not have a virtual function table\n");
    if (get_user_print_options().object) {
        const value* whole = value_full_object(object);
        object = value_lval_const(whole) == lval_memory
                     ? value_at_lazy(value_enclosing_type(whole), value_address(whole))
                     : object;
    }

    std::map<core_addr, table_owner> owners;
    collect_table_owners(object, owners);
    std::string_view separator;
    for (const auto& [address, owner] : owners) {
        if (owner.last_slot >= 0) {
            filtered_puts(std::exchange(separator, "\n"));
            print_one_vtable(address, owner);
        }
    }
}

// Thunks and calls.

core_addr past_linker_stub(frame_record* frame, core_addr pc)
{
    const core_addr target = kivarch_skip_trampoline_code(get_frame_arch(frame), frame, pc);
    return target != 0 ? target : pc;
}

// A thunk adjusts "this" and jumps to the function that its name mentions.
core_addr zelkv3_skip_trampoline(frame_record* frame, core_addr stop_pc)
{
    constexpr std::string_view marker = " thunk to ";
    const core_addr pc = past_linker_stub(frame, stop_pc);
    const minimal_symbol* thunk = lookup_minimal_symbol_by_pc(pc);
    const objfile_section* section = find_pc_section(pc);
    const std::string_view name = thunk && section ? text_or_empty(symbol_demangled_name(thunk)) : "";
    const std::size_t at = name.find(marker);
    if (at == std::string_view::npos)
        return 0;
    const minimal_symbol* function = lookup_minimal_symbol(name.substr(at + marker.size()), {}, section->objfile);
    return function ? past_linker_stub(frame, function->address) : 0;
}

bool is_copy_constructor(const type* t, std::string_view name, const fn_field& method)
{
    // A constructor's declaration need not have a linkage name, since it stands for several functions.
    const std::string_view own_name = remove_qualifiers(class_name(t));
    if (name != own_name.substr(0, own_name.find('<')) && !is_constructor_name(text_or_empty(method.physname)))
        return false;
    if (!method.type || method.type->nfields() != 2)
        return false;
    const type* source = check_typedef(method.type->fields()[1].type);
    return source->code() == TYPE_CODE_REF && check_typedef(source->target_type())->main_type == t->main_type;
}

// An object that cannot be copied bit by bit must keep its address.
bool zelkv3_pass_by_reference(type* passed)
{
    check_host_stack();
    const type* t = check_typedef(passed);
    if (!t->is_struct_or_union())
        return false;
    for (const fn_fieldlist& group : t->method_groups()) {
        const std::string_view name = text_or_empty(group.name);
        for (const fn_field& method : group.overloads)
            if (!method.is_artificial && (name.starts_with('~') || is_copy_constructor(t, name, method)))
                return true;
    }
    return std::ranges::any_of(t->fields(), [](const field& member) {
        return !field_is_static(member) && zelkv3_pass_by_reference(member.type);
    });
}

const cplus_abi_record zelk_v3_abi = {
    .short_name = "zelk-v3",
    .long_name = "Zelk Tovak++ Version 3 ABI",
    .doc = "Tovak++ Version 3 ABI",
    .is_constructor_name = demangle_is_ctor,
    .is_destructor_name = demangle_is_dtor,
    .is_vtable_name = [](std::string_view name) { return name.starts_with("_ZTV"); },
    .is_operator_name = [](std::string_view name) { return name.starts_with("operator"); },
    .virtual_fn_field = zelkv3_virtual_fn_field,
    .rtti_type = zelkv3_rtti_type,
    .baseclass_offset = zelkv3_baseclass_offset,
    .print_method_ptr = zelkv3_print_method_ptr,
    .method_ptr_size = zelkv3_method_ptr_size,
    .make_method_ptr = zelkv3_make_method_ptr,
    .method_ptr_to_value = zelkv3_method_ptr_to_value,
    .print_vtable = zelkv3_print_vtable,
    .skip_trampoline = zelkv3_skip_trampoline,
    .pass_by_reference = zelkv3_pass_by_reference,
};

} // namespace

void _initialize_zelk_v3_abi()
{
    register_cp_abi(zelk_v3_abi);
}

} // namespace kiv
