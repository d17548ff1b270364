// The records of C, C++, assembly and the minimal language.
#include "lang/c/c_language.h"

#include "expr/expression.h"
#include "frame/frame_values.h"
#include "lang/c/strings.h"
#include "lang/cxx/abi.h"
#include "lang/cxx/lookup.h"
#include "lang/cxx/names.h"
#include "symtab/completion.h"
#include "symtab/lookup.h"
#include "value/builtin_types.h"
#include "value/type_builders.h"

#include <algorithm>

namespace kiv {

// The first row with an operator's code is the one that is printed.
extern constexpr operator_row c_operators[] = {
    {",", BINOP_COMMA, precedence::comma},
    {"=", BINOP_ASSIGN, precedence::assignment, true},
    {"||", BINOP_LOGICAL_OR, precedence::logical_or},
    {"&&", BINOP_LOGICAL_AND, precedence::logical_and},
    {"|", BINOP_BITWISE_IOR, precedence::bitwise_or},
    {"^", BINOP_BITWISE_XOR, precedence::bitwise_xor},
    {"&", BINOP_BITWISE_AND, precedence::bitwise_and},
    {"==", BINOP_EQUAL, precedence::equality},
    {"!=", BINOP_NOTEQUAL, precedence::equality},
    {"<=", BINOP_LEQ, precedence::ordering},
    {">=", BINOP_GEQ, precedence::ordering},
    {">", BINOP_GTR, precedence::ordering},
    {"<", BINOP_LESS, precedence::ordering},
    {">>", BINOP_RSH, precedence::shift},
    {"<<", BINOP_LSH, precedence::shift},
    {"+", BINOP_ADD, precedence::additive},
    {"-", BINOP_SUB, precedence::additive},
    {"*", BINOP_MUL, precedence::multiplicative},
    {"/", BINOP_DIV, precedence::multiplicative},
    {"%", BINOP_REM, precedence::multiplicative},
    {"@", BINOP_REPEAT, precedence::repeat},
    {"-", UNOP_NEG, precedence::prefix},
    {"!", UNOP_LOGICAL_NOT, precedence::prefix},
    {"~", UNOP_COMPLEMENT, precedence::prefix},
    {"*", UNOP_IND, precedence::prefix},
    {"&", UNOP_ADDR, precedence::prefix},
    {"sizeof ", UNOP_SIZEOF, precedence::prefix},
    {"++", UNOP_PREINCREMENT, precedence::prefix},
    {"--", UNOP_PREDECREMENT, precedence::prefix},
};

namespace {

// Only a string or character literal takes its own path here, since its meaning depends on the
// kind flags in c_string_kind. Every other opcode falls through to the evaluator shared by the
// languages. This function does not move position itself, so that is left to whichever evaluator
// it calls.
value* c_evaluate_subexp(type* expected, expression& exp, int& position, eval_mode mode)
{
    if (exp.opcode_at(position) == OP_STRING)
        return evaluate_c_literal(expected, exp, position, mode);
    return evaluate_subexp_standard(expected, exp, position, mode);
}

// Extends what c_lang_arch_info fills in instead of repeating it, so a primitive type added for C
// reaches C++ as well.
void cplus_lang_arch_info(kivarch* arch, language_arch_data& data)
{
    const builtin_type_set& types = arch_builtin_types(arch);
    // This call has to come first. It assigns the whole type list and sets the default boolean
    // type to int, so anything C++ had put there earlier would be lost.
    c_lang_arch_info(arch, data);
    // The search compares type pointers and puts bool directly before builtin_decimal32. C's list
    // holds that type at index 17, so bool takes 17 and the three decimal types move to 18, 19 and
    // 20. If the type were not in the list, find would return the end and bool would simply be
    // appended.
    data.primitive_types.insert(std::ranges::find(data.primitive_types, types.builtin_decimal32), types.builtin_bool);
    // As the debugging information describes it: a void type of that name, which has no size.
    data.primitive_types.push_back(arch_type(arch, TYPE_CODE_VOID, 0, cp_nullptr_type_name));
    // C's setup leaves this name alone; the next line replaces the int that it chose as the
    // default boolean type.
    data.bool_type_name = "bool";
    data.default_bool_type = types.builtin_bool;
}

// Builds the record that the whole family shares, with just the name and number varying. It
// returns by value, so a caller can alter its own copy, as the C++ record does, without touching
// the others. Members not listed keep their default values.
constexpr language_record c_family_language(const char* name, language_number number)
{
    // Designated initializers must follow the order in which language_record declares its members,
    // so a new entry belongs at its declared place and not at the end.
    return {
        .la_name = name,
        .la_number = number,
        .la_macro_expansion = macro_expansion_kind::c,
        .la_expression_ops = &c_expression_ops,
        .la_parser = c_parse,
        .la_parse_error = c_parse_error,
        .la_post_parser = default_post_parser,
        .la_print_char = c_printchar,
        .la_print_string = c_printstr,
        .la_emit_char = c_emit_char,
        .la_print_type = c_print_type,
        .la_print_typedef = c_print_typedef,
        .la_val_print = c_val_print,
        .la_value_print = c_value_print,
        .la_read_var_value = default_read_var_value,
        .la_lookup_nonlocal = basic_lookup_symbol_nonlocal,
        .la_lookup_transparent_type = basic_lookup_transparent_type,
        .la_operator_table = c_operators,
        .la_c_style_arrays = true,
        .la_word_break_characters = default_word_break_characters,
        .la_completion_list = default_make_symbol_completion_list,
        .la_arch_info = c_lang_arch_info,
        .la_print_array_index = default_print_array_index,
        .la_pass_by_reference = default_pass_by_reference,
        .la_get_string = c_fetch_string,
        .la_iterate_over_symbols = iterate_over_symbols,
        .la_magic = language_magic,
    };
}

// C, assembly and minimal differ in nothing but name and number. A change to the shared builder
// therefore alters all three, and C++ too wherever it does not override the member.
constexpr language_record c_language = c_family_language("c", language_number::c);
constexpr language_record asm_language = c_family_language("asm", language_number::assembly);
constexpr language_record minimal_language = c_family_language("minimal", language_number::minimal);

// The lambda runs at once, during compilation: it copies the family record and then overrides
// members, so the result is still a constant with static storage.
constexpr language_record cplus_language = [] {
    language_record record = c_family_language("c++", language_number::cplus);
    record.la_skip_trampoline = cp_abi_skip_trampoline;
    record.la_this_name = "this";
    // This and the next line replace the basic lookups that the family record installed.
    record.la_lookup_nonlocal = cp_lookup_symbol_nonlocal;
    record.la_lookup_transparent_type = cp_lookup_transparent_type;
    record.la_demangle = demangle_name;
    record.la_class_name_from_physname = cp_class_name_from_physname;
    // Replaces c_lang_arch_info, which the C++ function calls itself, so the C types are still set
    // up.
    record.la_arch_info = cplus_lang_arch_info;
    record.la_pass_by_reference = cp_abi_pass_by_reference;
    return record;
}();

} // namespace

// The header's extern declaration gives this constant external linkage, which lets other languages
// use it. constinit guarantees that it is initialized before any dynamic initialization can use
// its address.
constinit const expression_ops c_expression_ops{.evaluate = c_evaluate_subexp};

// Returns the rows together with their count, 29. The header declares the array with that bound,
// so adding or removing a row means changing the number there too, or the two declarations no
// longer match.
std::span<const operator_row> c_operator_table()
{
    return c_operators;
}

void c_lang_arch_info(kivarch* arch, language_arch_data& data)
{
    const builtin_type_set& types = arch_builtin_types(arch);
    // Assignment replaces the previous contents, so a repeated call leaves no duplicates.
    // cplus_lang_arch_info looks for builtin_decimal32 in this list to place bool.
    data.primitive_types = {types.builtin_int,
                            types.builtin_long,
                            types.builtin_short,
                            types.builtin_char,
                            types.builtin_float,
                            types.builtin_double,
                            types.builtin_void,
                            types.builtin_long_long,
                            types.builtin_signed_char,
                            types.builtin_unsigned_char,
                            types.builtin_unsigned_short,
                            types.builtin_unsigned_int,
                            types.builtin_unsigned_long,
                            types.builtin_unsigned_long_long,
                            types.builtin_long_double,
                            types.builtin_complex,
                            types.builtin_double_complex,
                            types.builtin_decimal32,
                            types.builtin_decimal64,
                            types.builtin_decimal128};
    data.string_char_type = types.builtin_char;
    // In C a comparison yields an int; the C++ setup overwrites this with bool.
    data.default_bool_type = types.builtin_int;
}

// The records have internal linkage, so other source files cannot name them and depend on this
// registration to reach them.
void _initialize_c_language()
{
    add_language(c_language);
    add_language(cplus_language);
    add_language(asm_language);
    add_language(minimal_language);
}

} // namespace kiv
