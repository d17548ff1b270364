// The D record, the names of D symbols, and the printing of D's dynamic arrays.
#include "lang/d/d_language.h"

#include "expr/expression.h"
#include "frame/frame_values.h"
#include "lang/c/c_language.h"
#include "symtab/block.h"
#include "symtab/completion.h"
#include "symtab/lookup.h"
#include "ui/output.h"
#include "ui/ui_file.h"
#include "utility/text.h"
#include "value/memory.h"
#include "value/print.h"
#include "value/print_settings.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <algorithm>

namespace kiv {
namespace {

block_symbol d_lookup_symbol_nonlocal(std::string_view name, const block* scope, symbol_domain domain);

// Appends the identifiers "<length><characters>..." at the start of TEXT, each followed by ".". True when at least
// one was read and more text follows them; TEXT is left after them.
bool d_identifier_path(std::string_view& text, std::string& path)
{
    bool read_any = false;
    while (!text.empty() && is_digit(text[0])) {
        std::size_t length = 0;
        std::size_t digits = 0;
        for (; digits < text.size() && is_digit(text[digits]); ++digits) {
            length = length * 10 + digit_value(text[digits]);
            if (length > text.size())
                return false;
        }
        if (length == 0 || text.size() - digits < length)
            return false;
        path.append(text.substr(digits, length)).append(".");
        text.remove_prefix(digits + length);
        read_any = true;
    }
    if (!read_any || text.empty())
        return false;
    path.pop_back();
    return true;
}

// A structure of a "length" and a "ptr".
bool is_dynamic_array(type* resolved)
{
    if (resolved->code() != TYPE_CODE_STRUCT || resolved->nfields() != 2)
        return false;
    const field& length = resolved->fields()[0];
    const field& pointer = resolved->fields()[1];
    return length.name && std::string_view(length.name) == "length" && is_integral_type(length.type) &&
           pointer.name && std::string_view(pointer.name) == "ptr" &&
           check_typedef(pointer.type)->code() == TYPE_CODE_PTR;
}

// The C table, copied so that D's rows can differ one day.
constexpr operator_row d_operators[] = {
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

constexpr language_record d_language = {
    .la_name = "d",
    .la_number = language_number::d,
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
    .la_val_print = d_val_print,
    .la_value_print = c_value_print,
    .la_read_var_value = default_read_var_value,
    .la_this_name = "this",
    .la_lookup_nonlocal = d_lookup_symbol_nonlocal,
    .la_lookup_transparent_type = basic_lookup_transparent_type,
    .la_demangle = d_demangle,
    .la_operator_table = d_operators,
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

// The module that a function belongs to, from its dotted name: "a.b" for "a.b.f()".
std::string module_of(const symbol* function)
{
    std::string path = d_demangle(function->name, {}).value_or(function->name);
    if (path.ends_with("()"))
        path.resize(path.size() - 2);
    const std::size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(0, dot);
}

// A function sees the names of its module, and those of the modules that hold that one, without their paths.
block_symbol d_lookup_symbol_nonlocal(std::string_view name, const block* scope, symbol_domain domain)
{
    if (block_symbol found = basic_lookup_symbol_nonlocal(name, scope, domain))
        return found;
    const block* outer = scope;
    while (outer && !outer->function)
        outer = outer->superblock;
    if (!outer || outer->function->language != language_number::d)
        return {};
    for (std::string path = module_of(outer->function); !path.empty();) {
        if (block_symbol found = basic_lookup_symbol_nonlocal(path + "." + std::string(name), scope, domain))
            return found;
        const std::size_t dot = path.rfind('.');
        path.resize(dot == std::string::npos ? 0 : dot);
    }
    return {};
}

} // namespace

std::optional<std::string> d_demangle(std::string_view mangled, demangle_options)
{
    if (mangled == "_Dmain")
        return std::string("D main");
    std::string_view rest = mangled;
    if (!consume_prefix(rest, "_D") && !consume_prefix(rest, "__Class_") && !consume_prefix(rest, "__init_") &&
        !consume_prefix(rest, "__vtbl_") && !consume_prefix(rest, "__modctor_") &&
        !consume_prefix(rest, "__moddtor_") && !consume_prefix(rest, "__ModuleInfo_"))
        return std::nullopt;
    std::string path;
    if (!d_identifier_path(rest, path))
        return std::nullopt;
    return path + "()";
}

// A dynamic array's length comes from the program, so only the elements that the limit lets print are read.
void d_val_print(const value_view& object, ui_file& stream, int recurse, const value_print_settings& options)
{
    type* resolved = check_typedef(object.type);
    if (!is_dynamic_array(resolved) ||
        !value_bits_valid(object.whole, 8 * object.offset, 8 * static_cast<int>(resolved->length)))
        return c_val_print(object, stream, recurse, options);

    const std::span<const byte> bytes = object.bytes();
    const longest length = std::max<longest>(unpack_field_as_long(resolved, bytes, 0), 0);
    const field& pointer = resolved->fields()[1];
    type* pointer_type = check_typedef(pointer.type);
    type* element = check_typedef(pointer_type->target_type());
    const core_addr address = unpack_pointer(pointer_type, bytes.subspan(pointer.bitpos() / 8));
    const longest shown = options.elements == print_unlimited ? length : std::min<longest>(length, options.elements);

    const value_view array = view_of_value(value_at(lookup_array_range_type(element, 0, shown - 1), address));
    if (shown == length)
        return d_val_print(array, stream, recurse + 1, options);
    // The array printer ends a list that the limit cut short; here the limit is the array's own end.
    mem_file text;
    d_val_print(array, text, recurse + 1, options);
    std::string printed = text.take();
    if (printed.ends_with('}'))
        printed.insert(printed.size() - 1, "...");
    filtered_fputs(printed, stream);
}

void _initialize_d_language()
{
    add_language(d_language);
}

} // namespace kiv
