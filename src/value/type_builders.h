// Constructors of types. A derived type has the owner of the type it is derived from.
#pragma once

#include "value/type.h"

#include <span>
#include <string_view>

namespace kiv {

// Pointers, references and functions. With a `cell` that holds a type, that type is rebuilt in place; an empty
// cell receives the result.

type* make_pointer_type(type* target, type** cell);
type* make_reference_type(type* target, type** cell);
type* make_function_type(type* result, type** cell);
type* lookup_pointer_type(type* target);
type* lookup_reference_type(type* target);
type* lookup_function_type(type* result);

// A null last parameter stands for "..."; a lone void for an empty prototype.
type* lookup_function_type_with_arguments(type* result, std::span<type* const> parameters);

// Members and methods. The "smash" forms turn an existing type into the new one.

// `parameters` is taken over, not copied.
void smash_to_method_type(type* t, type* domain, type* result, std::span<field> parameters, bool varargs);
void smash_to_memberptr_type(type* t, type* domain, type* member);
void smash_to_methodptr_type(type* t, type* method);
type* make_stub_method_type(type* result);
type* lookup_memberptr_type(type* member, type* domain);
type* lookup_methodptr_type(type* method);
// A method of DOMAIN with the result and parameters of FUNCTION, whose first parameter is the object, if it has one.
type* lookup_method_type(type* function, type* domain);

// Ranges, arrays, strings, sets and vectors. A null `result` asks for a new type.

type* create_range_type(type* result, type* index, longest low, longest high);
type* create_array_type(type* result, type* element, type* range);
type* create_string_type(type* result, type* character, type* range);
type* create_set_type(type* result, type* domain);
type* lookup_array_range_type(type* element, longest low, longest high);
type* lookup_string_range_type(type* character, longest low, longest high);
void make_vector_type(type* array);
type* init_vector_type(type* element, int count);

// Types from scratch. Names are copied; an empty name means none.

type* init_type(type_code code, std::uint32_t length, unsigned core_flags, std::string_view name, objfile* owner);
type* arch_type(kivarch* arch, type_code code, std::uint32_t length, std::string_view name);
type* arch_integer_type(kivarch* arch, int bits, bool is_unsigned, std::string_view name);
type* arch_character_type(kivarch* arch, int bits, bool is_unsigned, std::string_view name);
type* arch_boolean_type(kivarch* arch, int bits, bool is_unsigned, std::string_view name);

// -1 bits stands for the size of the format.
type* arch_float_type(kivarch* arch, int bits, std::string_view name, const floatformat_pair* formats);
type* arch_complex_type(kivarch* arch, std::string_view name, type* component);
type* arch_flags_type(kivarch* arch, std::string_view name, int length);
void append_flags_type_flag(type* flags, int bitpos, std::string_view name);

type* arch_composite_type(kivarch* arch, std::string_view tag, type_code code);
field& append_composite_type_field_raw(type* composite, std::string_view name, type* member);
void append_composite_type_field_aligned(type* composite, std::string_view name, type* member, int alignment);
void append_composite_type_field(type* composite, std::string_view name, type* member);

// A new type on the same object file that shares the names, fields and target of `source`.
type* copy_type(const type* source);

} // namespace kiv
