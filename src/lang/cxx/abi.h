// How a C++ compiler lays objects out: virtual tables, run-time types, base classes, pointers to members, thunks.
// Everything goes through the selected ABI's record of operations.
#pragma once

#include "common/basic_types.h"
#include "utility/byte_order.h"
#include "utility/demangle/component.h"
#include "value/cast.h"

#include <span>
#include <string>
#include <string_view>

namespace kiv {

struct fn_field;
struct frame_record;
struct type;
struct ui_file;
struct value;

// Any operation but `baseclass_offset` may be missing. The dispatchers below explain them.
struct cplus_abi_record {
    std::string short_name;
    std::string long_name;
    std::string doc;
    ctor_kind (*is_constructor_name)(std::string_view linkage_name);
    dtor_kind (*is_destructor_name)(std::string_view linkage_name);
    bool (*is_vtable_name)(std::string_view name);
    bool (*is_operator_name)(std::string_view name);
    value* (*virtual_fn_field)(value*& object, const fn_field& method, type* declaring_class, int offset);
    runtime_type_info (*rtti_type)(value* object);
    int (*baseclass_offset)(type* derived, int index, std::span<const byte> contents, int embedded_offset,
                            core_addr address, value* original);
    void (*print_method_ptr)(std::span<const byte> contents, type* pointer_type, ui_file& stream);
    int (*method_ptr_size)(type* method_type);
    void (*make_method_ptr)(type* pointer_type, std::span<byte> contents, core_addr target, bool is_virtual);
    value* (*method_ptr_to_value)(value*& object_pointer, value* method_pointer);
    void (*print_vtable)(value* object);
    core_addr (*skip_trampoline)(frame_record* frame, core_addr stop_pc);
    bool (*pass_by_reference)(type* passed);
};

void register_cp_abi(const cplus_abi_record& record);
const cplus_abi_record* find_cp_abi(std::string_view short_name);
bool switch_to_cp_abi(std::string_view short_name);

// Makes that ABI the one behind "auto".
void set_cp_abi_as_auto_default(std::string_view short_name);

bool is_constructor_name(std::string_view linkage_name);
bool is_destructor_name(std::string_view linkage_name);
bool is_vtable_name(std::string_view name);
bool is_operator_name(std::string_view name);

// The function that a virtual method is for this object, which is adjusted to suit it; null when the ABI cannot tell.
value* cp_abi_virtual_fn_field(value*& object, const fn_field& method, type* declaring_class, int offset);

// Never raises an error: an object that cannot be read has no known type.
runtime_type_info cp_abi_rtti_type(value* object);

// Where base class INDEX lies within the DERIVED object that is at EMBEDDED_OFFSET in CONTENTS, found at ADDRESS.
int baseclass_offset(type* derived, int index, std::span<const byte> contents, int embedded_offset, core_addr address,
                     value* original);

void cp_abi_print_method_ptr(std::span<const byte> contents, type* pointer_type, ui_file& stream);
int cp_abi_method_ptr_size(type* method_type);

// TARGET is the function's address, or for a virtual one its index in the virtual table.
void cp_abi_make_method_ptr(type* pointer_type, std::span<byte> contents, core_addr target, bool is_virtual);

// The function to call; the object pointer is adjusted to suit it.
value* cp_abi_method_ptr_to_value(value*& object_pointer, value* method_pointer);

void cp_abi_print_vtable(value* object);

// Where the thunk at STOP_PC leads, or 0.
core_addr cp_abi_skip_trampoline(frame_record* frame, core_addr stop_pc);

// Whether an object of the type is passed to functions by invisible reference.
bool cp_abi_pass_by_reference(type* passed);

} // namespace kiv
