// The Go language: its record's operations, its types and its names.
#pragma once

#include "lang/go/semantic_value.h"
#include "lang/language.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

struct go_builtin_type_set {
    type* builtin_void;
    type* builtin_char;
    type* builtin_bool;
    type* builtin_int;
    type* builtin_uint;
    type* builtin_uintptr;
    type* builtin_int8;
    type* builtin_int16;
    type* builtin_int32;
    type* builtin_int64;
    type* builtin_uint8;
    type* builtin_uint16;
    type* builtin_uint32;
    type* builtin_uint64;
    type* builtin_float32;
    type* builtin_float64;
    type* builtin_complex64;
    type* builtin_complex128;
};

const go_builtin_type_set& go_builtin_types(kivarch* arch);

// Parsing.

int go_parse();
// The record's error operation: the one that every grammar of the C family shares.
[[noreturn]] void go_parse_error(std::string_view message);

// The actions of the grammar.
void go_name_as_integer(std::string_view digits);
void go_floating(type* float_type, double number);
void go_boolean(bool truth);
void go_string(std::span<const go_literal> pieces);
void go_size_of(type* measured);
void go_typed_operator(exp_opcode op, type* operand_type);
void go_modifying_assignment(exp_opcode op);
void go_member(std::string_view name);
void go_call(int argument_count);
void go_variable(const go_name& name);
void go_entry_value(const go_name& name);

// Names.

// The parts of a mangled Go name; empty where the name has none.
struct go_unpacked_name {
    std::string package;
    std::string object;
    std::string method_type_package;
    std::string method_type_object;
    bool method_type_is_pointer = false;
};

std::optional<go_unpacked_name> unpack_mangled_go_symbol(std::string_view mangled);
std::optional<std::string> go_demangle(std::string_view mangled, demangle_options options);

// The package of the innermost function around the block.
std::optional<std::string> go_block_package_name(const block* scope);

// Printing.

enum class go_struct_kind { plain, string };
go_struct_kind go_classify_struct_type(type* tested);
void go_print_type(type* printed, std::string_view variable, ui_file& stream, int show, int level);
void go_val_print(const value_view& object, ui_file& stream, int recurse, const value_print_settings& options);

} // namespace kiv
