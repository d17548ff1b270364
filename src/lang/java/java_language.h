// Java: its grammar's entry and actions, its types, and its printers.
#pragma once

#include "expr/opcodes.h"
#include "lang/language.h"

#include <optional>
#include <string>
#include <string_view>

namespace kiv {

class obstack;
struct objfile;
struct value;

struct java_builtin_type_set {
    type* builtin_int;
    type* builtin_byte;
    type* builtin_short;
    type* builtin_long;
    type* builtin_boolean;
    type* builtin_char;
    type* builtin_float;
    type* builtin_double;
    type* builtin_void;
};

const java_builtin_type_set& java_builtin_types(kivarch* arch);

// Parsing.

int java_parse();
[[noreturn]] void java_parse_error(std::string_view message);

// The number that the whole text spells, if it does.
struct java_number;
bool java_parse_number(std::string_view text, bool is_floating, java_number& number);

// The actions of the grammar.
void java_name_as_integer(std::string_view digits);
void java_floating(type* float_type, double number);
void java_string(std::string_view text);
void java_typed_operator(exp_opcode op, type* operand_type);
void java_modifying_assignment(exp_opcode op);
void java_array(longest last_index);
void java_call(int argument_count);
void java_push_fieldnames(std::string_view names);
void java_push_expression_name(std::string_view name);
// Takes back the type that the expression just written names, for a cast.
type* java_take_cast_type();
[[noreturn]] void java_unimplemented(const char* form);
[[noreturn]] void java_unsupported_invocation();

// Types.

// The structure of that class, looked up from where the expression is parsed; an error without one.
type* java_class_named(std::string_view name);
type* java_lookup_class(std::string_view name);
type* java_array_type(type* element, longest dimensions);
// "int[][]" of "[[I".
std::string java_signature_to_display_name(std::string_view signature);
type* java_primitive_type_by_name(kivarch* arch, std::string_view name);
// The type of a primitive class's signature letter; an error for another letter.
type* java_primitive_type_by_signature(kivarch* arch, char signature);
// The program's own java.lang.Object; an error without one.
type* java_lang_object_type();
int java_object_header_size();
// A pointer to a structure whose root class is java.lang.Object, or whose first field is its virtual table.
bool is_java_object_type(type* t);
// The class record of an object, or of the object that a pointer points at.
value* java_class_of_object(value* object);
// "UTF-16BE" for Java's own char type on a big-endian target, the target's character set for any other.
std::string_view java_char_charset(type* char_type);

// Classes linked from the run-time's class records.

// The program space's object file of linked classes, made on first use.
objfile* java_dynamics_objfile(kivarch* arch);
// Frees that object file when another of its space is released.
void java_forget_linked_classes(objfile* released);
// The text of a UTF-8 constant of the run-time, whose bytes follow its length member.
const char* read_utf8_constant(obstack& pool, value* constant);
// The class type that a class record, or a pointer to one, describes; none for a null pointer.
type* java_type_from_class_record(kivarch* arch, value* class_record);
// The record of an array class's element class.
value* java_array_element_class(value* array_class);
// Completes `linked`, which has its tag name, from the record.
type* java_link_class_type(kivarch* arch, type* linked, value* class_record);

// Names.

std::optional<std::string> java_demangle_name(std::string_view mangled, demangle_options options);
std::optional<std::string> java_class_name_of_method(std::string_view physname);

} // namespace kiv
