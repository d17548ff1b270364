// The record of Pascal, its character and string literals, and the layouts of its string records.
#include "lang/pascal/pascal_language.h"

#include "arch/target_integers.h"
#include "common/errors.h"
#include "expr/expression.h"
#include "frame/frame_values.h"
#include "lang/c/c_language.h"
#include "symtab/completion.h"
#include "symtab/lookup.h"
#include "symtab/minimal_symbol.h"
#include "ui/escapes.h"
#include "ui/output.h"
#include "utility/text.h"
#include "value/builtin_types.h"
#include "value/print_settings.h"
#include "value/type.h"
#include "value/type_lookup.h"

namespace kiv {
namespace {

// Registers Pascal as a language and writes its character and string literals.
// _initialize_pascal_language hands over one constant record that ties together the operator
// table, the parser, the printers and the function that fills in an architecture's types, so this
// code can be reached through the record's pointers. The literal printers share print_one_char,
// whose caller owns the flag for an open quote and must close what is still open at the end. Two
// lookups stand beside them: one recognises string records by their field names, the other finds
// the main program by known symbol names.
constexpr operator_row pascal_operators[] = {
    {",", BINOP_COMMA, precedence::comma},
    {":=", BINOP_ASSIGN, precedence::assignment, true},
    {"or", BINOP_BITWISE_IOR, precedence::bitwise_or},
    {"xor", BINOP_BITWISE_XOR, precedence::bitwise_xor},
    {"and", BINOP_BITWISE_AND, precedence::bitwise_and},
    {"=", BINOP_EQUAL, precedence::equality},
    {"<>", BINOP_NOTEQUAL, precedence::equality},
    {"<=", BINOP_LEQ, precedence::ordering},
    {">=", BINOP_GEQ, precedence::ordering},
    {">", BINOP_GTR, precedence::ordering},
    {"<", BINOP_LESS, precedence::ordering},
    {"shr", BINOP_RSH, precedence::shift},
    {"shl", BINOP_LSH, precedence::shift},
    {"+", BINOP_ADD, precedence::additive},
    {"-", BINOP_SUB, precedence::additive},
    {"*", BINOP_MUL, precedence::multiplicative},
    {"/", BINOP_DIV, precedence::multiplicative},
    {"div", BINOP_INTDIV, precedence::multiplicative},
    {"mod", BINOP_REM, precedence::multiplicative},
    {"@", BINOP_REPEAT, precedence::repeat},
    {"-", UNOP_NEG, precedence::prefix},
    {"not", UNOP_LOGICAL_NOT, precedence::prefix},
    {"^", UNOP_IND, precedence::suffix, true},
    {"@", UNOP_ADDR, precedence::prefix},
    {"sizeof", UNOP_SIZEOF, precedence::prefix},
};

// Decides between a quoted character and a #number. Codes 32 to 126 can be quoted, and 160 to 255
// too unless print_sevenbit_strings is set; 0 to 31, 127 to 159, negative codes and those above
// 255 come out as numbers.
bool is_printable(int character)
{
    if (character == '\'')
        return true;
    return character <= 255 && character >= 32 && (character < 127 || character >= 160) &&
           (!print_sevenbit_strings || character < 128);
}

// One character inside a literal; IN_QUOTES says whether a quote is open, before and after.
void print_one_char(int character, ui_file& stream, bool& in_quotes)
{
    // The flag lets neighbouring characters share one pair of quotes: a, code 10 and b come out as
    // 'a'#10'b', the last quote being the caller's to write. A number must stand outside the
    // quotes, so an open one is closed first.
    if (is_printable(character)) {
        if (!std::exchange(in_quotes, true))
            filtered_fputs("'", stream);
        // Within a literal a quote is doubled so that it does not end the text; a lone quote
        // character therefore prints as ''''.
        if (character == '\'')
            filtered_fputs("''", stream);
        else
            filtered_fprintf(stream, "%c", static_cast<char>(character));
    } else {
        if (std::exchange(in_quotes, false))
            filtered_fputs("'", stream);
        filtered_fprintf(stream, "#%d", character);
    }
}

void pascal_fill_arch_types(kivarch* arch, language_arch_data& data)
{
    // The types depend on the architecture, so they cannot stand in the constant language record,
    // which holds a pointer to this function instead.
    const builtin_type_set& types = arch_builtin_types(arch);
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
                            types.builtin_double_complex};
    data.string_char_type = types.builtin_char;
    data.bool_type_name = "boolean";
    data.default_bool_type = types.builtin_bool;
    data.size_type = types.builtin_int;
}

// Designated initializers have to follow the order in which language_record declares its members,
// so a new entry goes at its declared place.
constexpr language_record pascal_language_record = {
    .la_name = "pascal",
    .la_number = language_number::pascal,
    .la_range_check = check_level::on,
    .la_type_check = check_level::on,
    .la_case_sensitivity = case_sensitivity_level::on,
    .la_array_order = array_order::row_major,
    .la_macro_expansion = macro_expansion_kind::none,
    .la_expression_ops = &standard_expression_ops,
    .la_parser = pascal_parse,
    .la_parse_error = c_parse_error,
    .la_post_parser = default_post_parser,
    .la_print_char = pascal_print_char_literal,
    .la_print_string = pascal_print_string_literal,
    .la_emit_char = pascal_emit_one_char,
    .la_print_type = pascal_print_type,
    .la_print_typedef = pascal_print_typedef,
    .la_val_print = pascal_val_print,
    .la_value_print = pascal_value_print,
    .la_read_var_value = default_read_var_value,
    .la_this_name = "this",
    .la_lookup_nonlocal = basic_lookup_symbol_nonlocal,
    .la_lookup_transparent_type = basic_lookup_transparent_type,
    .la_operator_table = pascal_operators,
    .la_c_style_arrays = true,
    .la_string_lower_bound = 0,
    .la_word_break_characters = default_word_break_characters,
    .la_completion_list = default_make_symbol_completion_list,
    .la_arch_info = pascal_fill_arch_types,
    .la_print_array_index = default_print_array_index,
    .la_pass_by_reference = default_pass_by_reference,
    .la_get_string = default_get_string,
    .la_iterate_over_symbols = iterate_over_symbols,
    .la_magic = language_magic,
};

} // namespace

void pascal_print_char_literal(int character, type*, ui_file& stream)
{
    // Starting with no open quote makes the result a complete literal: code 65 gives 'A', while
    // code 10 gives #10 with no quotes at all.
    bool in_quotes = false;
    print_one_char(character, stream, in_quotes);
    if (in_quotes)
        filtered_fputs("'", stream);
}

void pascal_emit_one_char(int character, type* char_type, ui_file& stream, char)
{
    // The quoter is ignored, since the Pascal form brings its own quotes.
    pascal_print_char_literal(character, char_type, stream);
}

void pascal_print_string_literal(ui_file& stream, type* element_type, std::span<const byte> bytes, std::string_view,
                                 bool force_ellipses, const value_print_settings& options)
{
    // A type of length 0 would make the division below fail, hence the minimum of 1. That division
    // also drops an incomplete last element: 7 bytes of width 2 give 3 elements.
    const unsigned width = std::max(1u, check_typedef(element_type)->length);
    const byte_order order = type_byte_order(element_type);
    const auto element = [&](std::size_t index) {
        return static_cast<unsigned>(extract_unsigned_integer(bytes.subspan(index * width, width), order));
    };
    std::size_t length = bytes.size() / width;
    // Just one terminating zero is dropped, and only when the text is not known to be cut short;
    // any zero before it prints as #0.
    if (!force_ellipses && length > 0 && element(length - 1) == 0)
        --length;
    if (length == 0)
        return filtered_fputs("''", stream);

    const std::string_view quote = options.inspect ? "\\'" : "'";
    bool in_quotes = false;
    bool comma_due = false;
    std::size_t index = 0;
    unsigned printed = 0;
    for (; index < length && printed < options.elements; ) {
        check_quit();
        if (comma_due) {
            filtered_fputs(", ", stream);
            comma_due = false;
        }
        const unsigned current = element(index);
        std::size_t run = 1;
        // The run is counted to the end of the string, even past options.elements, so the number
        // of repeats shown is the whole one.
        while (index + run < length && element(index + run) == current)
            ++run;
        // With a threshold of 10, twelve a's and one b print as 'a' <repeats 12 times>, 'b'. A run
        // at or below the threshold goes out one character per pass.
        if (run > options.repeats) {
            if (std::exchange(in_quotes, false))
                filtered_fprintf(stream, "%s, ", quote);
            pascal_print_char_literal(static_cast<int>(current), element_type, stream);
            filtered_fprintf(stream, " <repeats %u times>", static_cast<unsigned>(run));
            index += run;
            // A collapsed run counts as the threshold, not as its length, against
            // options.elements: the twelve a's above use up 10.
            printed += options.repeats;
            comma_due = true;
        } else {
            // The quote is opened here because inspect mode puts a backslash before it; with
            // in_quotes set, print_one_char does not add its plain one.
            if (!in_quotes && is_printable(static_cast<int>(current))) {
                filtered_fputs(quote, stream);
                in_quotes = true;
            }
            print_one_char(static_cast<int>(current), stream, in_quotes);
            ++index;
            ++printed;
        }
    }
    if (in_quotes)
        filtered_fputs(quote, stream);
    // An index short of length means that the element limit stopped the loop, so the reader is
    // told that text is left out.
    if (force_ellipses || index < length)
        filtered_fputs("...", stream);
}

int is_pascal_string_type(type* tested, int* length_offset, int* length_size, int* characters_offset,
                          type** char_type, const char** characters_name)
{
    if (!tested)
        return 0;
    tested = check_typedef(tested);
    if (tested->code() != TYPE_CODE_STRUCT)
        return 0;
    const std::span<const field> fields = tested->fields();
    const auto named = [&](int index, std::string_view name) { return fields[index].name_or_empty() == name; };

    int kind = 0;
    int length_field = 0;
    int characters_field = 0;
    // The size is tested first, which keeps the indexes passed to the lambda in range. For three
    // fields the last may have any name; callers learn it through characters_name.
    if (fields.size() == 2 && named(0, "length") && named(1, "st"))
        kind = 2, length_field = 0, characters_field = 1;
    else if (fields.size() == 3 && named(0, "Capacity") && named(1, "length"))
        kind = 3, length_field = 1, characters_field = 2;
    // The outputs are still untouched here, so a caller must not read them after a result of 0.
    if (kind == 0)
        return 0;

    const field& length = fields[length_field];
    const field& characters = fields[characters_field];
    // Field positions are in bits: characters that start at bit 64 are reported at byte offset 8.
    if (length_offset)
        *length_offset = length.bitpos() / 8;
    if (length_size)
        *length_size = static_cast<int>(check_typedef(length.type)->length);
    if (characters_offset)
        *characters_offset = characters.bitpos() / 8;
    if (char_type) {
        type* element = check_typedef(characters.type)->target_type();
        // In the three-field form the characters may be reached through a pointer to an array, so
        // one more step is needed to get from the array to its element.
        if (kind == 3 && element && check_typedef(element)->code() == TYPE_CODE_ARRAY)
            element = check_typedef(element)->target_type();
        *char_type = element;
    }
    if (characters_name)
        *characters_name = characters.name;
    return kind;
}

std::optional<std::string> pascal_main_name()
{
    // This symbol acts as a gate: without it the names below are not even tried, and the program
    // is not taken for Pascal.
    if (!lookup_minimal_symbol("_p_initialize"))
        return std::nullopt;
    // The order decides when both symbols exist: the first name found wins.
    for (const char* name : {"_p__M0_main_program", "pascal_main_program"})
        if (lookup_minimal_symbol(name))
            return name;
    return std::nullopt;
}

void _initialize_pascal_language()
{
    add_language(pascal_language_record);
}

} // namespace kiv
