// The registry of C++ ABIs, and the dispatchers that stand between the debugger and the selected one.
#include "lang/cxx/abi.h"

#include "cli/command.h"
#include "common/errors.h"
#include "ui/ui_out.h"

#include <algorithm>
#include <vector>

namespace kiv {
namespace {

constexpr std::size_t cp_abi_max = 8;
constexpr int name_column_width = 14;

// "auto" is a copy of whichever ABI the program suggests.
cplus_abi_record auto_cp_abi{.short_name = "auto"};
const cplus_abi_record* current_cp_abi = &auto_cp_abi;
std::vector<const cplus_abi_record*> cp_abi_list;

template <class Operation>
Operation required(Operation operation, std::string_view name)
{
    if (!operation)
        throw_formatted_error("ABI doesn't define required function %s", name);
    return operation;
}

// Saying so is no failure to read a value: the printer lets this error end the whole print.
template <class Operation>
Operation for_method_pointers(Operation operation)
{
    if (!operation)
        throw_error(error_code::unsupported, "KIV does not support pointers to methods on this target");
    return operation;
}

void list_cp_abis()
{
    ui_out& out = *current_uiout;
    out.text("The available C++ ABIs are:\n");
    const ui_out_tuple list(out, "cp-abi-list");
    for (const cplus_abi_record* abi : cp_abi_list) {
        out.text("  ");
        out.field_string("cp-abi", abi->short_name);
        out.spaces(std::max(0, name_column_width - static_cast<int>(abi->short_name.size())));
        out.field_string("doc", abi->doc);
        out.text("\n");
    }
}

void set_cp_abi_command(std::string_view args, bool)
{
    if (args.empty())
        list_cp_abis();
    else if (!switch_to_cp_abi(args))
        throw_formatted_error("Could not find \"%s\" in ABI list", args);
}

void show_cp_abi_command(std::string_view, bool)
{
    ui_out& out = *current_uiout;
    out.text("The currently selected C++ ABI is \"");
    out.field_string("cp-abi", current_cp_abi->short_name);
    out.text("\" (");
    out.field_string("longname", current_cp_abi->long_name);
    out.text(").\n");
}

} // namespace

void register_cp_abi(const cplus_abi_record& record)
{
    if (cp_abi_list.size() == cp_abi_max)
        KIV_INTERNAL_ERROR("Too many C++ ABIs, please increase CP_ABI_MAX in cp-abi");
    cp_abi_list.push_back(&record);
}

const cplus_abi_record* find_cp_abi(std::string_view short_name)
{
    const auto found = std::ranges::find(cp_abi_list, short_name, &cplus_abi_record::short_name);
    return found != cp_abi_list.end() ? *found : nullptr;
}

bool switch_to_cp_abi(std::string_view short_name)
{
    const cplus_abi_record* abi = find_cp_abi(short_name);
    if (abi)
        current_cp_abi = abi;
    return abi != nullptr;
}

void set_cp_abi_as_auto_default(std::string_view short_name)
{
    const cplus_abi_record* abi = find_cp_abi(short_name);
    if (!abi)
        KIV_INTERNAL_ERROR("Cannot find C++ ABI \"%s\" to set it as auto default.", short_name);
    auto_cp_abi = *abi;
    auto_cp_abi.short_name = "auto";
    auto_cp_abi.long_name = string_printf("currently \"%s\"", short_name);
    auto_cp_abi.doc = "Automatically selected; " + auto_cp_abi.long_name;
}

bool is_constructor_name(std::string_view linkage_name)
{
    return required(current_cp_abi->is_constructor_name, __func__)(linkage_name) != ctor_kind::none;
}

bool is_destructor_name(std::string_view linkage_name)
{
    return required(current_cp_abi->is_destructor_name, __func__)(linkage_name) != dtor_kind::none;
}

bool is_vtable_name(std::string_view name)
{
    return required(current_cp_abi->is_vtable_name, __func__)(name);
}

bool is_operator_name(std::string_view name)
{
    return required(current_cp_abi->is_operator_name, __func__)(name);
}

value* cp_abi_virtual_fn_field(value*& object, const fn_field& method, type* declaring_class, int offset)
{
    if (!current_cp_abi->virtual_fn_field)
        return nullptr;
    return current_cp_abi->virtual_fn_field(object, method, declaring_class, offset);
}

runtime_type_info cp_abi_rtti_type(value* object)
{
    try {
        return current_cp_abi->rtti_type ? current_cp_abi->rtti_type(object) : runtime_type_info{};
    } catch (const error_exception&) {
        return {};
    }
}

int baseclass_offset(type* derived, int index, std::span<const byte> contents, int embedded_offset, core_addr address,
                     value* original)
{
    KIV_ASSERT(current_cp_abi->baseclass_offset);
    try {
        return current_cp_abi->baseclass_offset(derived, index, contents, embedded_offset, address, original);
    } catch (const error_exception& failure) {
        if (failure.code == error_code::not_available)
            throw_error(failure.code, "Cannot determine virtual baseclass offset of incomplete object");
        throw;
    }
}

void cp_abi_print_method_ptr(std::span<const byte> contents, type* pointer_type, ui_file& stream)
{
    for_method_pointers(current_cp_abi->print_method_ptr)(contents, pointer_type, stream);
}

int cp_abi_method_ptr_size(type* method_type)
{
    return for_method_pointers(current_cp_abi->method_ptr_size)(method_type);
}

void cp_abi_make_method_ptr(type* pointer_type, std::span<byte> contents, core_addr target, bool is_virtual)
{
    for_method_pointers(current_cp_abi->make_method_ptr)(pointer_type, contents, target, is_virtual);
}

value* cp_abi_method_ptr_to_value(value*& object_pointer, value* method_pointer)
{
    return for_method_pointers(current_cp_abi->method_ptr_to_value)(object_pointer, method_pointer);
}

void cp_abi_print_vtable(value* object)
{
    if (!current_cp_abi->print_vtable)
        throw_formatted_error("KIV cannot print the vtable on this target");
    current_cp_abi->print_vtable(object);
}

core_addr cp_abi_skip_trampoline(frame_record* frame, core_addr stop_pc)
{
    return current_cp_abi->skip_trampoline ? current_cp_abi->skip_trampoline(frame, stop_pc) : 0;
}

bool cp_abi_pass_by_reference(type* passed)
{
    return current_cp_abi->pass_by_reference && current_cp_abi->pass_by_reference(passed);
}

void _initialize_cp_abi()
{
    register_cp_abi(auto_cp_abi);
    add_cmd("cp-abi", command_class::obscure, set_cp_abi_command,
            "Set the ABI used for inspecting C++ objects.\n"
            "\"set cp-abi\" with no arguments will list the available ABIs.",
            setlist);
    add_cmd("cp-abi", command_class::obscure, show_cp_abi_command, "Show the ABI used for inspecting C++ objects.",
            showlist);
}

} // namespace kiv
