// The record of Fortran, its built-in types, its characters, the bounds of its arrays and "info common".
#include "lang/fortran/fortran_language.h"

#include "arch/kivarch.h"
#include "cli/command.h"
#include "common/data_key.h"
#include "common/errors.h"
#include "common/options.h"
#include "expr/expression.h"
#include "frame/frame.h"
#include "frame/frame_values.h"
#include "frame/function_lookup.h"
#include "lang/c/c_language.h"
#include "lang/cxx/lookup.h"
#include "lang/type_print.h"
#include "symtab/block.h"
#include "symtab/completion.h"
#include "symtab/lookup.h"
#include "symtab/minimal_symbol.h"
#include "symtab/symbol.h"
#include "ui/output.h"
#include "ui/ui_file.h"
#include "value/print_address.h"
#include "value/charset.h"
#include "value/print_settings.h"
#include "value/print_string.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kiv {
namespace {

const data_key<kivarch, fortran_builtin_type_set> fortran_types_key;

constexpr operator_row f_operators[] = {
    {"+", BINOP_ADD, precedence::additive},
    {"+", UNOP_PLUS, precedence::prefix},
    {"-", BINOP_SUB, precedence::additive},
    {"-", UNOP_NEG, precedence::prefix},
    {"*", BINOP_MUL, precedence::multiplicative},
    {"/", BINOP_DIV, precedence::multiplicative},
    {"DIV", BINOP_INTDIV, precedence::multiplicative},
    {"MOD", BINOP_REM, precedence::multiplicative},
    {"=", BINOP_ASSIGN, precedence::assignment, true},
    {".OR.", BINOP_LOGICAL_OR, precedence::logical_or},
    {".AND.", BINOP_LOGICAL_AND, precedence::logical_and},
    {".NOT.", UNOP_LOGICAL_NOT, precedence::prefix},
    {".EQ.", BINOP_EQUAL, precedence::equality},
    {".NE.", BINOP_NOTEQUAL, precedence::equality},
    {".LE.", BINOP_LEQ, precedence::ordering},
    {".GE.", BINOP_GEQ, precedence::ordering},
    {".GT.", BINOP_GTR, precedence::ordering},
    {".LT.", BINOP_LESS, precedence::ordering},
    {"**", UNOP_IND, precedence::prefix},
    {"@", BINOP_REPEAT, precedence::repeat},
};

fortran_builtin_type_set make_fortran_types(kivarch* arch)
{
    fortran_builtin_type_set set;
    set.builtin_void = arch_type(arch, TYPE_CODE_VOID, 1, "VOID");
    set.builtin_character = arch_integer_type(arch, 8, false, "character");
    set.builtin_logical_s1 = arch_boolean_type(arch, 8, true, "logical*1");
    set.builtin_integer_s2 = arch_integer_type(arch, kivarch_short_bit(arch), false, "integer*2");
    set.builtin_logical_s2 = arch_boolean_type(arch, kivarch_short_bit(arch), true, "logical*2");
    set.builtin_logical_s8 = arch_boolean_type(arch, kivarch_long_long_bit(arch), true, "logical*8");
    set.builtin_integer = arch_integer_type(arch, kivarch_int_bit(arch), false, "integer");
    set.builtin_logical = arch_boolean_type(arch, kivarch_int_bit(arch), true, "logical*4");
    set.builtin_real = arch_float_type(arch, kivarch_float_bit(arch), "real", nullptr);
    set.builtin_real_s8 = arch_float_type(arch, kivarch_double_bit(arch), "real*8", nullptr);
    set.builtin_real_s16 = arch_float_type(arch, kivarch_long_double_bit(arch), "real*16", nullptr);
    set.builtin_complex_s8 = arch_complex_type(arch, "complex*8", set.builtin_real);
    set.builtin_complex_s16 = arch_complex_type(arch, "complex*16", set.builtin_real_s8);
    set.builtin_complex_s32 = arch_complex_type(arch, "complex*32", set.builtin_real_s16);
    return set;
}

void f_lang_arch_info(kivarch* arch, language_arch_data& data)
{
    const fortran_builtin_type_set& t = fortran_builtin_types(arch);
    data.primitive_types = {t.builtin_character, t.builtin_logical,    t.builtin_logical_s1,  t.builtin_logical_s2,
                            t.builtin_logical_s8, t.builtin_integer,   t.builtin_integer_s2,  t.builtin_real,
                            t.builtin_real_s8,    t.builtin_real_s16,  t.builtin_complex_s8,  t.builtin_complex_s16,
                            t.builtin_void};
    data.string_char_type = t.builtin_character;
    data.bool_type_name = "logical";
    data.default_bool_type = t.builtin_logical_s2;
    data.size_type = t.builtin_integer;
}

std::string f_char_encoding(type* character)
{
    switch (check_typedef(character)->length) {
    case 1: return std::string(target_charset(get_type_arch(character)));
    case 4: return type_byte_order(character) == byte_order::big ? "UTF-32BE" : "UTF-32LE";
    default: throw_formatted_error("unrecognized character type");
    }
}

void f_emit_char(int character, type* char_type, ui_file& stream, char quoter)
{
    emit_generic_char(character, char_type, stream, quoter, f_char_encoding(char_type));
}

void f_printchar(int character, type* char_type, ui_file& stream)
{
    filtered_fputs("'", stream);
    current_language->la_emit_char(character, char_type, stream, '\'');
    filtered_fputs("'", stream);
}

void f_printstr(ui_file& stream, type* element_type, std::span<const byte> bytes, std::string_view encoding,
                bool force_ellipses, const value_print_settings& options)
{
    if (check_typedef(element_type)->length == 4)
        filtered_fputs("4_", stream);
    const std::string charset = encoding.empty() ? f_char_encoding(element_type) : std::string(encoding);
    print_generic_string(stream, element_type, bytes, charset,
                         {.quote = '\'', .c_terminator = false, .force_ellipsis = force_ellipses}, options);
}

// The default set without ':', which joins the parts of a Fortran name.
std::string_view f_word_break_characters()
{
    static const std::string characters = [] {
        std::string set(default_word_break_characters());
        std::erase(set, ':');
        return set;
    }();
    return characters;
}

// The default completer takes ':' as part of a name, for "ns::name"; in Fortran it separates, as in "a(1:n)".
// A ':' inside an open string is left to the default completer, which completes nothing there.
std::vector<std::string> f_completion_list(std::string_view text, std::string_view word)
{
    const std::size_t colon = text.rfind(':');
    if (colon != text.npos && std::ranges::count(text.substr(0, colon), '"') % 2 == 0)
        text.remove_prefix(colon + 1);
    return default_make_symbol_completion_list(text, word);
}

constexpr language_record f_language_record = {
    .la_name = "fortran",
    .la_number = language_number::fortran,
    .la_range_check = check_level::on,
    .la_type_check = check_level::on,
    .la_case_sensitivity = case_sensitivity_level::off,
    .la_array_order = array_order::column_major,
    .la_macro_expansion = macro_expansion_kind::none,
    .la_expression_ops = &standard_expression_ops,
    .la_parser = f_parse,
    .la_parse_error = c_parse_error,
    .la_post_parser = default_post_parser,
    .la_print_char = f_printchar,
    .la_print_string = f_printstr,
    .la_emit_char = f_emit_char,
    .la_print_type = f_print_type,
    .la_print_typedef = unsupported_print_typedef,
    .la_val_print = f_val_print,
    .la_value_print = c_value_print,
    .la_read_var_value = default_read_var_value,
    .la_lookup_nonlocal = cp_lookup_symbol_nonlocal,
    .la_lookup_transparent_type = basic_lookup_transparent_type,
    .la_operator_table = f_operators,
    .la_c_style_arrays = false,
    .la_string_lower_bound = 1,
    .la_word_break_characters = f_word_break_characters,
    .la_completion_list = f_completion_list,
    .la_arch_info = f_lang_arch_info,
    .la_print_array_index = default_print_array_index,
    .la_pass_by_reference = default_pass_by_reference,
    .la_get_string = default_get_string,
    .la_iterate_over_symbols = iterate_over_symbols,
    .la_magic = language_magic,
};

// The COMMON blocks, by the function that owns each. Nothing reads them from the debug information yet.
struct common_entry {
    symbol* member;
};

struct common_block {
    std::string name;
    std::string owner;
    std::vector<common_entry> entries;
};

std::vector<common_block> common_blocks;

const common_block* find_common_for_function(std::string_view name, std::string_view function)
{
    for (const common_block& block : common_blocks)
        if (block.name == name && block.owner == function)
            return &block;
    return nullptr;
}

void info_common_command(std::string_view args, bool)
{
    frame_record* frame = get_selected_frame("No frame selected");
    const core_addr pc = get_frame_pc(frame);
    const symbol* function = find_pc_function(pc);
    const minimal_symbol* label = lookup_minimal_symbol_by_pc(pc);
    std::string function_name;
    if (function) {
        function_name = function->print_name();
        if (label && label->address > function->function_block->start)
            function_name = label->print_name();
    } else if (label) {
        function_name = label->print_name();
    } else {
        throw_formatted_error("No function found for frame.");
    }

    while (!args.empty() && args.front() == ' ')
        args.remove_prefix(1);
    while (!args.empty() && args.back() == ' ')
        args.remove_suffix(1);
    if (args.empty()) {
        filtered_printf("All COMMON blocks visible at this level:\n\n");
        for (const common_block& block : common_blocks)
            if (block.owner == function_name)
                filtered_printf("%s\n", block.name);
        return;
    }
    const common_block* block = find_common_for_function(args, function_name);
    if (!block) {
        filtered_printf("Cannot locate the common block %s in function '%s'\n", args, function_name);
        return;
    }
    if (block->name == "__BLANK")
        filtered_printf("Contents of blank COMMON block:\n");
    else
        filtered_printf("Contents of F77 COMMON block '%s':\n", block->name);
    filtered_printf("\n");
    for (const common_entry& entry : block->entries)
        print_variable_and_value("", entry.member, frame, *std_out_stream, 0);
}

} // namespace

const fortran_builtin_type_set& fortran_builtin_types(kivarch* arch)
{
    if (const fortran_builtin_type_set* set = fortran_types_key.get(arch))
        return *set;
    return fortran_types_key.emplace(arch, make_fortran_types(arch));
}

longest f77_get_lowerbound(type* array)
{
    const range_bounds* bounds = check_typedef(check_typedef(array)->index_type())->bounds();
    if (!bounds || bounds->low_undefined)
        throw_formatted_error("Lower bound may not be '*' in F77");
    return bounds->low;
}

longest f77_get_upperbound(type* array)
{
    const range_bounds* bounds = check_typedef(check_typedef(array)->index_type())->bounds();
    if (!bounds || bounds->high_undefined)
        return f77_get_lowerbound(array);
    return bounds->high;
}

void f77_set_dynamic_length(type* array)
{
    type* element = check_typedef(array->target_type());
    if (element->code() == TYPE_CODE_ARRAY || element->code() == TYPE_CODE_STRING)
        f77_set_dynamic_length(element);
    const wide_integer count = bounds_count({f77_get_lowerbound(array), f77_get_upperbound(array)});
    array->length = array_length_for(array, count, element);
}

int count_array_dimensions(type* array)
{
    type* t = check_typedef(array);
    if (t->code() != TYPE_CODE_ARRAY && t->code() != TYPE_CODE_STRING)
        throw_formatted_error("Can't get dimensions for a non-array type");
    // A character string is an element, not a further dimension: an array of strings prints its strings.
    int count = 1;
    for (t = check_typedef(t->target_type()); t->code() == TYPE_CODE_ARRAY; t = check_typedef(t->target_type()))
        ++count;
    return count;
}

void _initialize_f_language()
{
    add_language(f_language_record);
    constexpr const char* common_doc = "Print out the values contained in a Fortran COMMON block.";
    add_info_command("common", info_common_command, common_doc);
    if (xdb_compat)
        add_top_command("lc", command_class::status, info_common_command, common_doc);
}

} // namespace kiv
