// The entry to the Modula-2 grammar, its lexer and its actions.
#include "lang/m2/parser.h"

#include "common/errors.h"
#include "common/scope_guard.h"
#include "expr/builder.h"
#include "frame/frame_values.h"
#include "lang/grammar_actions.h"
#include "lang/m2/grammar.h"
#include "lang/m2/m2_language.h"
#include "symtab/lookup.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "symtab/symbol.h"
#include "utility/ascii.h"
#include "utility/text.h"
#include "value/type.h"

#include <array>
#include <limits>

namespace kiv {
namespace {

// Turns the text of an expression into tokens and resolves the names in it. m2_parse runs the
// grammar with a fresh m2_parser; next_token eats parser_state.input_pointer from the front and
// hands quoted text, numbers and identifiers to separate scanners. What token an identifier yields
// depends on the symbols visible from parser_state.context_block. The sign given to
// set_number_sign changes the limit and the type of a literal, so it must be set before that
// literal is scanned. Token texts live in the parser's obstack and die with it.
struct keyword {
    std::string_view text;
    int token;
};

// The comparison is exact, so lower-case "div" is an ordinary name. SIZE and TSIZE yield the same
// token.
constexpr std::array<keyword, 23> keywords = {{
    {"OR", OROR},       {"IN", IN},         {"AND", LOGICAL_AND}, {"ABS", ABS},     {"CHR", CHR},
    {"DEC", DEC},       {"NOT", NOT},       {"DIV", DIV},         {"INC", INC},     {"MAX", MAX_FUNC},
    {"MIN", MIN_FUNC},  {"MOD", MOD},       {"ODD", ODD},         {"CAP", CAP},     {"ORD", ORD},
    {"VAL", VAL},       {"EXCL", EXCL},     {"HIGH", HIGH},       {"INCL", INCL},   {"SIZE", SIZE},
    {"FLOAT", FLOAT_FUNC}, {"TRUNC", TRUNC}, {"TSIZE", SIZE},
}};

// The array size must equal the number of rows: a leftover row would have an empty text, which
// starts_with accepts on any input.
constexpr std::array<keyword, 5> two_character_operators = {{
    {"<>", NOTEQUAL},
    {":=", ASSIGN},
    {"<=", LEQ},
    {">=", GEQ},
    {"::", COLONCOLON},
}};

block_symbol lookup_variable(std::string_view name, const block* scope)
{
    return lookup_symbol_in_language(name, scope, VAR_DOMAIN, parser_state.language()->la_number);
}

} // namespace

int m2_parse()
{
    // The grammar's debug flag follows parser_debug for this parse only and gets its old value
    // back on every way out, a thrown error included.
    const scoped_restore tracing(m2_grammar_debug, parser_debug);
    m2_parser parser;
    return m2_grammar_parse(parser);
}

int m2_parser::next_token(m2_semantic_value& value)
{
    std::string_view& input = parser_state.input_pointer;
    while (!input.empty() && (input[0] == ' ' || input[0] == '\t' || input[0] == '\n'))
        input.remove_prefix(1);
    // Recorded after the blanks are skipped and before anything is consumed, so it points at the
    // token itself.
    parser_state.previous_token_start = input;
    if (input.empty() || input[0] == '\0')
        return 0;

    // Pairs must be tried before single characters. Otherwise "<=" would come out as "<" and "=",
    // and ":=" would be rejected, since a lone colon is not accepted below.
    for (const keyword& row : two_character_operators)
        if (input.starts_with(row.text)) {
            input.remove_prefix(2);
            return row.token;
        }

    const char c = input[0];
    switch (c) {
    case '(':
    case ')':
    case ',':
        // A bracket or comma that ends the expression stays in the input, so whoever asked for the
        // parse finds it there.
        if (parser_state.ends_expression_at(c))
            return 0;
        input.remove_prefix(1);
        return c;
    case '.':
        input.remove_prefix(1);
        return DOT;
    case '\'':
    case '"': return scan_quoted(value);
    default: break;
    }
    if (std::string_view("+-*/^<>[]={}#@~&|").find(c) != std::string_view::npos) {
        input.remove_prefix(1);
        return c;
    }
    if (is_digit(c))
        return scan_number(value);
    // The dollar sign is accepted only as the first character of a word; the loop below continues
    // over letters, digits and underscores.
    if (!is_alpha(c) && c != '_' && c != '$')
        throw_formatted_error("Invalid character '%c' in expression.", c);

    std::size_t length = 1;
    while (length < input.size() && (is_alnum(input[length]) || input[length] == '_'))
        ++length;
    const std::string_view word = input.substr(0, length);
    input.remove_prefix(length);
    // The whole word is compared, after its end is known, so ORDER is not mistaken for ORD.
    for (const keyword& row : keywords)
        if (word == row.text)
            return row.token;
    if (word == "TRUE")
        return M2_TRUE;
    if (word == "FALSE")
        return M2_FALSE;
    // The variable is written into the expression during scanning, so the INTERNAL_VAR token
    // carries no value of its own.
    if (word[0] == '$') {
        write_dollar_variable(word);
        return INTERNAL_VAR;
    }
    return classify_word(keep(word), value);
}

// The text runs to the next quote of the same kind, and a backslash has no special meaning. Either
// quote serves for both kinds of constant: one character between them gives CHAR, any other
// length, zero included, gives STRING.
int m2_parser::scan_quoted(m2_semantic_value& value)
{
    std::string_view& input = parser_state.input_pointer;
    const char quote = input[0];
    const std::size_t end = input.find(quote, 1);
    if (end == std::string_view::npos)
        throw_formatted_error("Unterminated string or character constant.");
    const std::string_view text = input.substr(1, end - 1);
    input.remove_prefix(end + 1);
    if (text.size() == 1) {
        // The cast keeps bytes above 127 positive where plain char is signed.
        value.integer = static_cast<unsigned char>(text[0]);
        return CHAR;
    }
    value.text = keep(text);
    return STRING;
}

// First takes the longest run of characters that could belong to a number, then interprets it. The
// caller has seen a digit at the front, so the run is never empty and its last character can be
// read.
int m2_parser::scan_number(m2_semantic_value& value)
{
    std::string_view& input = parser_state.input_pointer;
    std::size_t length = 0;
    bool seen_point = false;
    bool seen_exponent = false;
    while (length < input.size()) {
        const char c = input[length];
        if ((c == 'e' || c == 'E') && !seen_exponent) {
            // An exponent also rules out a later point, so the scan of "1e5.2" stops after "1e5".
            // A sign belongs to the number only directly after the exponent letter.
            seen_exponent = seen_point = true;
            ++length;
            if (length < input.size() && (input[length] == '+' || input[length] == '-'))
                ++length;
        } else if (c == '.' && !seen_point) {
            seen_point = true;
            ++length;
        } else if (is_digit(c) || (c >= 'A' && c <= 'F') || c == 'H') {
            ++length;
        } else {
            break;
        }
    }
    const std::string_view text = input.substr(0, length);
    input.remove_prefix(length);

    std::string_view digits = text;
    unsigned base = 10;
    bool is_character = false;
    // Only the last character decides the base, because B and C are also hexadecimal digits: 1BH
    // is 27, 17B is octal 15, and 101C is the character with code 65.
    const char suffix = text.back();
    if (suffix == 'H')
        base = 16, digits.remove_suffix(1);
    else if (suffix == 'B')
        base = 8, digits.remove_suffix(1);
    else if (suffix == 'C')
        base = 8, is_character = true, digits.remove_suffix(1);

    if (seen_point) {
        if (base != 10)
            throw_formatted_error("Floating point numbers must be base 10.");
        const auto parsed = parse_float(text);
        if (!parsed || !parsed->suffix.empty())
            throw_formatted_error("Invalid number \"%s\".", text);
        value.floating = parsed->number;
        return FLOAT;
    }
    if (digits.empty())
        throw_formatted_error("Invalid number \"%s\".", text);

    ulongest number = 0;
    for (const char c : digits) {
        // The value 99 exceeds every base used here, so a stray letter, such as the H in "1H2",
        // fails the test that follows.
        const unsigned digit = is_digit(c) ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
        if (digit >= base) {
            if (base == 8)
                throw_formatted_error("Invalid digit '%c' in octal number.", c);
            throw_formatted_error("Invalid digit '%c' in number.", c);
        }
        // The check is made before multiplying, since unsigned arithmetic would wrap silently and
        // leave nothing to detect.
        if (number > (std::numeric_limits<ulongest>::max() - digit) / base)
            throw_formatted_error("Overflow on numeric constant.");
        number = number * base + digit;
    }
    // The literal becomes a CHAR, an INTEGER or a CARDINAL, and must fit the one it becomes: a negated literal may
    // reach the most negative INTEGER, any other the largest CARDINAL.
    const m2_builtin_type_set& types = m2_builtin_types(parser_state.arch());
    const auto largest = [](const type* t) {
        // Eight bytes need their own case because shifting a 64-bit value by 64 is undefined.
        return t->length >= 8 ? std::numeric_limits<ulongest>::max() : (ulongest{1} << (8 * t->length)) - 1;
    };
    // With a four-byte INTEGER this is 2147483648. That literal is INT after a minus sign and UINT
    // without one, while 2147483647 is INT either way.
    const ulongest most_negative = largest(types.builtin_int) / 2 + 1;
    const ulongest limit = is_character           ? largest(types.builtin_char)
                           : number_sign_ == -1 ? most_negative
                                                : largest(types.builtin_card);
    if (number > limit)
        range_error("Overflow on numeric constant -- number too large.");
    value.integer = static_cast<longest>(number);
    if (is_character)
        return CHAR;
    return number_sign_ == -1 || number < most_negative ? INT : UINT;
}

// A block takes precedence over a type, and a type over a plain name. A word that no lookup finds
// is still a NAME; the complaint comes later, from the action that tries to use it.
int m2_parser::classify_word(std::string_view word, m2_semantic_value& value)
{
    value.text = word;
    const symbol* found = lookup_variable(word, parser_state.context_block).sym;
    if (found && found->aclass == LOC_BLOCK)
        return BLOCKNAME;
    if ((found && found->aclass == LOC_TYPEDEF) ||
        language_lookup_primitive_type(parser_state.language(), parser_state.arch(), word))
        return TYPENAME;
    return NAME;
}

// Symbols with debugging information are tried first, then the linker's. When both fail, the
// message depends on whether any symbols are loaded at all.
void m2_parser::variable(std::string_view name)
{
    if (const block_symbol found = lookup_variable(name, parser_state.context_block)) {
        // A variable that lives in a frame ties the expression to the block it was found in, so
        // that block is noted before the variable is written.
        if (symbol_read_needs_frame(found.sym))
            note_innermost_block(found.found_in);
        return write_variable(nullptr, found.sym);
    }
    if (minimal_symbol* linker_symbol = lookup_minimal_symbol(name))
        return write_exp_msymbol(linker_symbol);
    if (!have_full_symbols() && !have_partial_symbols())
        throw_formatted_error("No symbol table is loaded.  Use the \"symbol-file\" command.");
    throw_formatted_error("No symbol \"%s\" in current context.", name);
}

// Only a symbol of class LOC_BLOCK is accepted. Failure throws, so callers need no null test.
symbol* m2_parser::function(std::string_view name, const block* scope)
{
    symbol* found = lookup_variable(name, scope).sym;
    if (!found || found->aclass != LOC_BLOCK)
        throw_formatted_error("No function \"%s\" in specified context.", name);
    return found;
}

symbol* m2_parser::function_in_block(const block* scope, std::string_view name)
{
    return function(name, scope);
}

void m2_parser::reject_set()
{
    throw_formatted_error("Sets are not implemented.");
}

} // namespace kiv
