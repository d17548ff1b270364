// The entry to the Fortran grammar, its lexer and its actions.
#include "lang/fortran/parser.h"

#include "common/errors.h"
#include "common/scope_guard.h"
#include "expr/builder.h"
#include "frame/frame_values.h"
#include "lang/fortran/fortran_language.h"
#include "lang/fortran/grammar.h"
#include "symtab/lookup.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "symtab/symbol.h"
#include "utility/ascii.h"
#include "value/builtin_types.h"
#include "value/print_settings.h"
#include "value/type.h"

#include <array>
#include <limits>
#include <string>

namespace kiv {
namespace {

// Turns the text of a Fortran expression into tokens for the grammar and writes the expression
// elements that its rules ask for. The lexer cuts tokens from the front of
// parser_state.input_pointer, which is shared with the caller, and hands numbers, strings and
// words to separate scanning methods. Names are looked up during lexing, because the kind of token
// depends on the symbol found. A token's value travels in a union, so the returned token tells
// which member may be read.
struct token_row {
    std::string_view text;
    int token;
    longest value = 0;
};

// Matched as prefixes of the input, in the two spellings listed only: ".True." is in neither table
// and ends as an invalid character.
constexpr std::array<token_row, 4> boolean_literals = {{
    {".true.", BOOLEAN_LITERAL, 1},
    {".TRUE.", BOOLEAN_LITERAL, 1},
    {".false.", BOOLEAN_LITERAL, 0},
    {".FALSE.", BOOLEAN_LITERAL, 0},
}};

// The closing dot keeps one spelling from being a prefix of another, as with ".eq." and ".eqv.",
// so the order of rows does not matter.
constexpr std::array<token_row, 22> dot_operators = {{
    {".and.", BOOL_AND},     {".AND.", BOOL_AND},    {".or.", BOOL_OR},    {".OR.", BOOL_OR},
    {".not.", BOOL_NOT},     {".NOT.", BOOL_NOT},    {".eq.", EQUAL},      {".EQ.", EQUAL},
    {".eqv.", EQUAL},        {".NEQV.", NOTEQUAL},   {".neqv.", NOTEQUAL}, {".EQV.", EQUAL},
    {".ne.", NOTEQUAL},      {".NE.", NOTEQUAL},     {".le.", LEQ},        {".LE.", LEQ},
    {".ge.", GEQ},           {".GE.", GEQ},          {".gt.", GREATERTHAN}, {".GT.", GREATERTHAN},
    {".lt.", LESSTHAN},      {".LT.", LESSTHAN},
}};

// Compared with a complete word and in lower case, so "integer_2" cannot be taken for "integer",
// and "INTEGER" goes on to the symbol lookup.
constexpr std::array<token_row, 15> keywords = {{
    {"complex_16", COMPLEX_S16_KEYWORD}, {"complex_32", COMPLEX_S32_KEYWORD}, {"character", CHARACTER},
    {"integer_2", INT_S2_KEYWORD},       {"logical_1", LOGICAL_S1_KEYWORD},   {"logical_2", LOGICAL_S2_KEYWORD},
    {"logical_8", LOGICAL_S8_KEYWORD},   {"complex_8", COMPLEX_S8_KEYWORD},   {"integer", INT_KEYWORD},
    {"logical", LOGICAL_KEYWORD},        {"real_16", REAL_S16_KEYWORD},       {"complex", COMPLEX_S8_KEYWORD},
    {"sizeof", SIZEOF},                  {"real_8", REAL_S8_KEYWORD},         {"real", REAL_KEYWORD},
}};

// A colon counts once a word has begun, so "m::x" is one word. After a number or a blank it is a
// token of its own.
bool is_word_character(char c)
{
    return is_alnum(c) || c == '_' || c == '$' || c == ':';
}

} // namespace

int f_parse()
{
    const scoped_restore tracing(fortran_grammar_debug, parser_debug);
    // Owns the copies of the words and strings that semantic values point to, so those views end
    // with this call.
    fortran_parser parser;
    return fortran_grammar_parse(parser);
}

// Fills value.floating for FLOAT and value.number for INT. Malformed text gives ERROR, which the
// caller may treat as "not a number", but an integer too large for ulongest throws.
int fortran_parse_number(std::string_view text, bool is_float, fortran_semantic_value& value)
{
    kivarch* arch = parser_state.arch();
    if (is_float) {
        // A double-precision exponent is an ordinary one to the conversion.
        std::string converted(text);
        for (char& c : converted)
            if (c == 'd' || c == 'D')
                c = 'e';
        const auto parsed = parse_float(converted);
        if (!parsed || !parsed->suffix.empty())
            return ERROR;
        value.floating = parsed->number;
        return FLOAT;
    }

    // A prefix overrides the input radix: 0x is hexadecimal, 0t and 0d are decimal, and another
    // leading zero means octal, so "017" is 15. A lone "0" is too short for a prefix.
    unsigned base = input_radix;
    std::string_view digits = text;
    if (digits.size() >= 2 && digits[0] == '0') {
        const char letter = to_lower(digits[1]);
        if (letter == 'x')
            base = 16, digits.remove_prefix(2);
        else if (letter == 't' || letter == 'd')
            base = 10, digits.remove_prefix(2);
        else
            base = 8;
    }
    bool is_long = false;
    ulongest number = 0;
    for (const char c : digits) {
        const char lower = to_lower(c);
        unsigned digit;
        if (is_digit(c))
            digit = c - '0';
        else if (lower >= 'a' && lower <= 'z' && static_cast<unsigned>(lower - 'a' + 10) < base)
            digit = lower - 'a' + 10;
        else if (lower == 'l' && !is_long) {
            // One "l" may end the number and asks for at least a long. A digit or a second "l"
            // after it is an error. In a base above 21 the letter is a digit, since that branch is
            // tried first.
            is_long = true;
            continue;
        } else
            return ERROR;
        // Decimal digits reach this point unchecked against the base; it is here that "08" fails
        // as octal.
        if (digit >= base || is_long)
            return ERROR;
        // Tests before multiplying, as the product itself could wrap. With a 64-bit ulongest in
        // base 10, 1844674407370955161 may still take a 5 but not a 6.
        if (number > (std::numeric_limits<ulongest>::max() - digit) / base)
            throw_formatted_error("Overflow on numeric constant.");
        number = number * base + digit;
    }

    // The type follows the rule of the C family: the first that holds the value, unsigned when only that does.
    const builtin_type_set& types = arch_builtin_types(arch);
    // A signed type loses one bit to the sign: with a 4-byte int, 2147483647 fits and 2147483648
    // goes on to unsigned int. The test for 64 bits comes first because shifting a 64-bit number
    // that far is undefined.
    const auto fits = [&](const type* t, bool is_unsigned) {
        const unsigned bits = 8 * t->length - (is_unsigned ? 0 : 1);
        return bits >= 64 || (number >> bits) == 0;
    };
    type* chosen;
    if (!is_long && fits(types.builtin_int, false))
        chosen = types.builtin_int;
    else if (!is_long && fits(types.builtin_unsigned_int, true))
        chosen = types.builtin_unsigned_int;
    else if (fits(types.builtin_long, false))
        chosen = types.builtin_long;
    else if (fits(types.builtin_unsigned_long, true))
        chosen = types.builtin_unsigned_long;
    else if (fits(types.builtin_long_long, false))
        chosen = types.builtin_long_long;
    else
        chosen = types.builtin_unsigned_long_long;
    // A number above the range of longest keeps its bits here and looks negative; the unsigned
    // type is what tells its real value.
    value.number = {chosen, static_cast<longest>(number)};
    return INT;
}

// Returns 0 at the end of the expression, which may come before the end of the input. What stopped
// it is then left unread for the caller.
int fortran_parser::next_token(fortran_semantic_value& value)
{
    std::string_view& input = parser_state.input_pointer;
    while (!input.empty() && (input[0] == ' ' || input[0] == '\t' || input[0] == '\n'))
        input.remove_prefix(1);
    // Set after the blanks and before the token is cut, so it marks the token's start even when
    // scanning throws.
    parser_state.previous_token_start = input;

    if (input.starts_with('.')) {
        for (const token_row& row : boolean_literals)
            if (input.starts_with(row.text)) {
                input.remove_prefix(row.text.size());
                value.count = row.value;
                return row.token;
            }
        for (const token_row& row : dot_operators)
            if (input.starts_with(row.text)) {
                input.remove_prefix(row.text.size());
                return row.token;
            }
    }
    // Has to precede the single characters, or a power would come out as two "*" tokens.
    if (input.starts_with("**")) {
        input.remove_prefix(2);
        return STARSTAR;
    }
    if (input.empty() || input[0] == '\0')
        return 0;

    const char c = input[0];
    switch (c) {
    case '(':
    case ')':
    case ',':
        if (parser_state.ends_expression_at(c))
            return 0;
        input.remove_prefix(1);
        return c;
    case '\'': return scan_string(value);
    default: break;
    }
    if (is_digit(c) || (c == '.' && input.size() > 1 && is_digit(input[1])))
        return scan_number(value);
    if (is_alpha(c) || c == '_' || c == '$') {
        std::size_t length = 1;
        while (length < input.size() && is_word_character(input[length]))
            ++length;
        const std::string_view word = input.substr(0, length);
        // An "if" ends the expression and stays in the input, hence the test before the word is
        // removed.
        if (word == "if")
            return 0;
        input.remove_prefix(length);
        for (const token_row& row : keywords)
            if (word == row.text)
                return row.token;
        if (word[0] == '$') {
            // Writes its own expression elements, so VARIABLE carries no value.
            write_dollar_variable(word);
            return VARIABLE;
        }
        return classify_word(keep(word), value);
    }
    if (std::string_view("+-*/%|&^~!@<>[]?:={}").find(c) != std::string_view::npos) {
        input.remove_prefix(1);
        return c;
    }
    throw_formatted_error("Invalid character '%c' in expression.", c);
}

// Reads a quoted string in which a doubled quote stands for one: 'don''t' gives don't. An empty or
// unterminated string throws, with the input not yet advanced.
int fortran_parser::scan_string(fortran_semantic_value& value)
{
    std::string_view& input = parser_state.input_pointer;
    std::string text;
    std::size_t i = 1;
    while (true) {
        if (i >= input.size())
            throw_formatted_error("Invalid character '%c' in expression.", '\'');
        if (input[i] == '\'') {
            if (i + 1 < input.size() && input[i + 1] == '\'') {
                text.push_back('\'');
                i += 2;
                continue;
            }
            break;
        }
        text.push_back(input[i++]);
    }
    if (i == 1)
        throw_formatted_error("Invalid character '%c' in expression.", '\'');
    input.remove_prefix(i + 1);
    value.text = keep(text);
    return STRING_LITERAL;
}

int fortran_parser::scan_number(fortran_semantic_value& value)
{
    std::string_view& input = parser_state.input_pointer;
    std::size_t length = 0;
    // In a radix above 10, or after 0x, "e" and "d" are digits and cannot start an exponent. After
    // 0d or 0t the scan starts past the prefix, so its "d" is not taken for an exponent either.
    bool hex = input_radix > 10;
    if (input.size() >= 2 && input[0] == '0') {
        const char letter = input[1];
        if (letter == 'x' || letter == 'X')
            hex = true, length = 2;
        else if (letter == 'd' || letter == 'D' || letter == 't' || letter == 'T')
            hex = false, length = 2;
    }
    bool seen_point = false;
    bool seen_e = false;
    bool seen_d = false;
    bool after_exponent = false;
    while (length < input.size()) {
        const char c = input[length];
        // True for just the character after the exponent letter, the one place where a sign
        // belongs to the number: "1e+5" is one token, while "1e5+2" stops before the plus.
        const bool was_after_exponent = std::exchange(after_exponent, false);
        if (!hex && !seen_e && (c == 'e' || c == 'E')) {
            // Setting seen_point makes the number floating without a point, and refuses a point
            // inside the exponent.
            seen_e = seen_point = after_exponent = true;
        } else if (!hex && !seen_d && (c == 'd' || c == 'D')) {
            seen_d = seen_point = after_exponent = true;
        } else if (!hex && !seen_point && c == '.') {
            seen_point = true;
        } else if (was_after_exponent && (c == '+' || c == '-')) {
        } else if (!is_alnum(c)) {
            break;
        }
        ++length;
    }
    const std::string_view text = input.substr(0, length);
    const int token = fortran_parse_number(text, seen_point, value);
    if (token == ERROR)
        throw_formatted_error("Invalid number \"%s\".", text);
    input.remove_prefix(length);
    return token;
}

// Decides what a word is: a type in the variable domain, then a derived type if no symbol was
// found, then a primitive type, and last a plain name. The name is filled in even without a
// symbol, because variable() still needs its text.
int fortran_parser::classify_word(std::string_view word, fortran_semantic_value& value)
{
    const block_symbol found =
        lookup_symbol_in_language(word, parser_state.context_block, VAR_DOMAIN, language_number::fortran);
    value.name = {word, found.sym, found.found_in};
    if (found.sym && found.sym->aclass == LOC_TYPEDEF)
        return TYPENAME;
    // A derived type is named as the program declares it: "point" for type(point).
    if (!found.sym) {
        const block_symbol derived =
            lookup_symbol_in_language(word, parser_state.context_block, STRUCT_DOMAIN, language_number::fortran);
        if (derived.sym && derived.sym->aclass == LOC_TYPEDEF) {
            value.name = {word, derived.sym, derived.found_in};
            return TYPENAME;
        }
    }
    if (language_lookup_primitive_type(parser_state.language(), parser_state.arch(), word)) {
        value.name.symbol = nullptr;
        return TYPENAME;
    }
    // In radix 16 an unknown "ff" could be a name or 255. The trial number is dropped and only the
    // text is passed on, replacing the name in the union.
    if (!found.sym && input_radix > 10) {
        fortran_semantic_value number;
        if (fortran_parse_number(word, false, number) == INT) {
            value.text = word;
            return NAME_OR_INT;
        }
    }
    return NAME;
}

// Prefers the full symbol, then a linker symbol, and throws if neither exists.
void fortran_parser::variable(const fortran_name& name)
{
    if (name.symbol) {
        // A variable that lives in a frame ties the expression to its block.
        if (symbol_read_needs_frame(name.symbol))
            note_innermost_block(name.block);
        // The opcode is written at both ends of the element, with the operands between, so the
        // order of these calls is part of the format.
        write_exp_elt_opcode(OP_VAR_VALUE);
        write_exp_elt_block(nullptr);
        write_exp_elt_sym(name.symbol);
        write_exp_elt_opcode(OP_VAR_VALUE);
        return;
    }
    if (minimal_symbol* linker_symbol = lookup_minimal_symbol(name.text))
        return write_exp_msymbol(linker_symbol);
    if (!have_full_symbols() && !have_partial_symbols())
        throw_formatted_error("No symbol table is loaded.  Use the \"file\" command.");
    throw_formatted_error("No symbol \"%s\" in current context.", name.text);
}

void fortran_parser::string(std::string_view text)
{
    write_exp_elt_opcode(OP_STRING);
    write_exp_string(text);
    write_exp_elt_opcode(OP_STRING);
}

} // namespace kiv
