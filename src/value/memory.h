// Values that live in the program's memory: making them, taking their addresses and following pointers to them.
#pragma once

#include "value/value.h"

#include <span>
#include <string_view>

namespace kiv {

struct block;
struct kivarch;
struct language_record;
struct objfile;
struct symbol;

value* value_at(type* t, core_addr address);
value* value_at_lazy(type* t, core_addr address);

// Lazy when `bytes` is a null span.
value* value_from_contents_and_address(type* t, std::span<const byte> bytes, core_addr address);

// Memory that would run past either end of the address space, round to the other, holds no object and answers no
// request: "Value out of range.". `start` may be an address worked out beyond them.
void check_within_address_space(wide_integer start, ulongest length);

// `offset` bytes on from `base`, where a part of an object lies when the object lies at `base`, or the object when
// the part does: one that would fall past either end of the address space has no address ("Value out of range.").
core_addr checked_object_address(core_addr base, longest offset);

// The address of the object of `v`'s own type, which may lie inside the larger one of its enclosing type.
core_addr value_object_address(const value* v);

// Reads memory into `buffer`, which lies at `offset` in the contents of `v`. What the selected trace frame does not
// hold is marked unavailable in `v`.
void read_value_memory(value* v, int offset, bool in_stack, core_addr address, std::span<byte> buffer);

// The operators "&", "*" and "@", and C++ references.

value* value_address_of(value* v);
value* value_make_reference(value* v);
value* value_ind(value* v);
value* value_repeat(value* v, int count);

// Coercions.

// The object that a reference denotes; any other value is returned as it is.
value* coerce_ref(value* v);

// The same for a computed reference that can say what it denotes; else null.
value* value_coerce_ref_computed(const value* v);

// coerce_ref, after which a function, or an array of a language with C-style arrays, becomes a pointer.
value* coerce_array_or_function(value* v);
value* value_coerce_array(value* array);
value* value_coerce_function(value* function);

// Gives an object reached through a pointer or reference its declared type, and widens it to its dynamic one.
value* value_readjust_indirect(value* object, type* enclosing, type* pointer_type, const value* pointer);

// Arrays and strings that exist only in the debugger must be copied into the program to have an address.
bool value_must_coerce_to_target(value* v);
value* value_coerce_to_target(value* v);
value* value_allocate_space_in_inferior(int length);

// Variables and functions of the program.

value* value_of_variable(symbol* variable, const block* scope);
value* address_of_variable(symbol* variable, const block* scope);
value* value_of_this(const language_record* language);
value* value_of_this_silent(const language_record* language); // null instead of an error

struct inferior_function {
    value* function;
    objfile* file;
};
inferior_function find_function_in_inferior(std::string_view name);

struct function_address {
    core_addr address = 0;
    type* return_type = nullptr; // null when it cannot be known
};
// Where a function, a pointer to one or a number used as one is to be called, and what it returns.
function_address find_function_addr(value* function);

// Calls a function of the program, through what run control fills in when it is registered. A void function gives a
// value of void type; a call that does not return raises an error.
value* call_function_by_hand(value* function, std::span<value* const> args);
inline value* (*inferior_call_hook)(value* function, std::span<value* const> args) = nullptr;

// Whether a function returns a value of that type in memory rather than in registers.
bool using_struct_return(kivarch* arch, value* function, type* result);

} // namespace kiv
