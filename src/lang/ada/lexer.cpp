// The Ada lexer: the longest token that starts at the input, keywords before names of the same length.
#include "lang/ada/lexer.h"

#include "common/errors.h"
#include "expr/builder.h"
#include "lang/ada/grammar.h"
#include "lang/language.h"
#include "utility/ascii.h"
#include "utility/obstack.h"
#include "utility/text.h"
#include "value/builtin_types.h"
#include "value/type.h"

#include <array>
#include <optional>

namespace kiv {
namespace {

// Blanks and newlines separate tokens.
bool is_separator(char c)
{
    return is_blank(c) || c == '\n';
}

bool is_id_char(char c)
{
    return is_alpha(c) || is_digit(c) || c == '_';
}

std::size_t skip_blanks(std::string_view text, std::size_t at)
{
    while (at < text.size() && is_separator(text[at]))
        ++at;
    return at;
}

// The length of the run of CLASS characters and underscores that starts with one of CLASS, or 0.
template <class Class>
std::size_t digit_run(std::string_view text, std::size_t at, Class in_class)
{
    // An underscore cannot start a run but may stand anywhere after the first digit, so "1_000"
    // gives 5 and "_1" gives 0.
    if (at >= text.size() || !in_class(text[at]))
        return 0;
    std::size_t end = at + 1;
    while (end < text.size() && (in_class(text[end]) || text[end] == '_'))
        ++end;
    return end - at;
}

std::size_t id_length(std::string_view text, std::size_t at)
{
    if (at >= text.size() || !(is_alpha(text[at]) || text[at] == '_'))
        return 0;
    std::size_t end = at + 1;
    while (end < text.size() && is_id_char(text[end]))
        ++end;
    return end - at;
}

// The literal without underscores, in lower case.
std::string canonical_numeral(std::string_view text)
{
    // convert_integer knows letter digits in lower case only, so based and hexadecimal digits must
    // pass through here first: "F_F" becomes "ff".
    std::string result;
    for (char c : text)
        if (c != '_')
            result += to_lower(c);
    return result;
}

struct attribute_row {
    std::string_view name;
    int token;
};

// The names must be in lower case, because subsequence_match lowers only the typed word.
constexpr attribute_row attribute_table[] = {
    {"address", TICK_ADDRESS},
    {"unchecked_access", TICK_ACCESS},
    {"unrestricted_access", TICK_ACCESS},
    {"access", TICK_ACCESS},
    {"first", TICK_FIRST},
    {"last", TICK_LAST},
    {"length", TICK_LENGTH},
    {"max", TICK_MAX},
    {"min", TICK_MIN},
    {"modulus", TICK_MODULUS},
    {"pos", TICK_POS},
    {"range", TICK_RANGE},
    {"size", TICK_SIZE},
    {"tag", TICK_TAG},
    {"val", TICK_VAL},
};

// Whether SUB's characters appear in STR in order.
bool subsequence_match(std::string_view sub, std::string_view str)
{
    while (true) {
        if (sub.empty())
            return true;
        if (str.empty())
            return false;
        // The search goes on just past the character found, so order counts: "lgt" matches
        // "length", while "tl" does not.
        const std::size_t found = str.find(to_lower(sub[0]));
        if (found == std::string_view::npos)
            return false;
        str.remove_prefix(found + 1);
        if (subsequence_match(sub.substr(1), str))
            return true;
    }
}

struct keyword_row {
    std::string_view word;
    int token;
};

constexpr keyword_row keywords[] = {
    {"abs", ABS},   {"and", _AND_}, {"else", ELSE}, {"in", IN},     {"mod", MOD},
    {"new", NEW},   {"not", NOT},   {"null", NULL_PTR}, {"or", OR}, {"others", OTHERS},
    {"rem", REM},   {"then", THEN}, {"xor", XOR},   {"true", TRUEKEYWORD}, {"false", FALSEKEYWORD},
};

// The quotes are part of each entry, so the entry for "*" cannot match the start of "**" and the
// order of the rows does not matter.
constexpr std::string_view quoted_operators[] = {
    "\"**\"", "\"/=\"", "\"<=\"", "\">=\"", "\"+\"", "\"-\"", "\"*\"", "\"/\"", "\"=\"", "\"<\"", "\">\"", "\"&\"",
};

constexpr std::string_view quoted_words[] = {"abs", "and", "mod", "not", "or", "rem", "xor"};

// The length of a quoted operator symbol at AT, or 0.
std::size_t quoted_operator_length(std::string_view text, std::size_t at)
{
    const std::string_view rest = text.substr(at);
    for (std::string_view op : quoted_operators)
        if (rest.starts_with(op))
            return op.size();
    if (rest.empty() || rest[0] != '"')
        return 0;
    // The closing quote must come right after the word, whose letters may be in either case: "Mod"
    // in quotes gives 5, while "model" in quotes gives 0.
    for (std::string_view word : quoted_words)
        if (rest.size() >= word.size() + 2 && equal_ignoring_case(rest.substr(1, word.size()), word)
            && rest[word.size() + 1] == '"')
            return word.size() + 2;
    return 0;
}

// An ID, or "<" ID ">": the length, or 0.
std::size_t name_part_length(std::string_view text, std::size_t at)
{
    if (const std::size_t id = id_length(text, at))
        return id;
    if (at < text.size() && text[at] == '<') {
        const std::size_t id = id_length(text, at + 1);
        // Both brackets count towards the length, so "<Foo>" gives 5. Without the closing one
        // nothing matches, which leaves '<' to be read as an operator.
        if (id && at + 1 + id < text.size() && text[at + 1 + id] == '>')
            return id + 2;
    }
    return 0;
}

} // namespace

// An exact name wins before abbreviations are tried; without that pass "access" would be refused
// as ambiguous, being also a subsequence of "unchecked_access". Otherwise the word must be a
// subsequence of exactly one row: "len" gives TICK_LENGTH, while "m" fits both "max" and "min" and
// throws.
int ada_attribute_token(std::string_view word)
{
    for (const attribute_row& row : attribute_table)
        if (equal_ignoring_case(word, row.name))
            return row.token;
    const attribute_row* found = nullptr;
    for (const attribute_row& row : attribute_table) {
        if (!subsequence_match(word, row.name))
            continue;
        if (found)
            throw_formatted_error("ambiguous attribute name: `%s'", word);
        found = &row;
    }
    if (!found)
        throw_formatted_error("unrecognized attribute: `%s'", word);
    return found->token;
}

std::size_t ada_operator_length(std::string_view text)
{
    return quoted_operator_length(text, 0);
}

// Gives 0 at the end of the input, and after end_here has run gives 0 on each later call even when
// text remains. Separators are dropped before the start is recorded, so previous_token_start
// points at the token itself.
int ada_lexer::next_token(ada_semantic_value& value)
{
    if (ended_)
        return 0;
    std::string_view& input = parser_state.input_pointer;
    while (!input.empty() && is_separator(input.front()))
        input.remove_prefix(1);
    parser_state.previous_token_start = input;
    return scan(value);
}

// Stops the expression without using up what follows: REST stays in input_pointer for whoever
// reads on from there, and ended_ makes the stop last.
int ada_lexer::end_here(std::string_view rest)
{
    parser_state.input_pointer = rest;
    after_name_quote_ = false;
    ended_ = true;
    return 0;
}

// Brings a name to the form handed to the parser and stores it in pool_, apart from the input
// text. Letters are lowered and blanks dropped, except within ticks or angle brackets: "Pkg .
// Child" becomes "pkg.child", "<Foo>" becomes "Foo", and "'Foo'" becomes "'Foo", with the opening
// tick kept and the closing one lost.
std::string_view ada_lexer::keep_id(std::string_view text)
{
    while (!text.empty() && is_separator(text.back()))
        text.remove_suffix(1);
    std::string result;
    // A name with three underscores in a row is kept as typed, with its letter case and inner
    // blanks.
    if (text.find("___") != std::string_view::npos) {
        result = text;
    } else {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (is_separator(c))
                continue;
            if (c == '\'') {
                const std::size_t close = text.find('\'', i + 1);
                // With no closing tick the rest of the text is taken, and moving i to its end
                // finishes the loop.
                const std::size_t end = close == std::string_view::npos ? text.size() : close;
                result += text.substr(i, end - i);
                i = end;
            } else if (c == '<') {
                const std::size_t close = text.find('>', i + 1);
                const std::size_t end = close == std::string_view::npos ? text.size() : close;
                result += text.substr(i + 1, end - i - 1);
                i = end;
            } else {
                result += to_lower(c);
            }
        }
    }
    return {pool_.copy_string(result), result.size()};
}

// Picks a scanner by the first characters, and the order of the tests settles shared beginnings.
// "--" must be seen before '-' can be an operator, '<' may open a name such as "<Foo>" before "<="
// is tried, and ".." must be taken before scan_dot sees its first dot.
int ada_lexer::scan(ada_semantic_value& value)
{
    std::string_view& input = parser_state.input_pointer;
    if (input.empty())
        return 0;
    const char c = input[0];
    const char next = input.size() > 1 ? input[1] : '\0';

    if (c == '-' && next == '-')
        return end_here(input.substr(input.size()));
    if (is_digit(c))
        return scan_number(value);
    if (c == '\'')
        return scan_apostrophe(value);
    if (c == '"')
        return scan_string(value);
    if (is_alpha(c) || c == '_' || (c == '<' && name_part_length(input, 0)))
        return scan_name(value);

    struct pair {
        std::string_view text;
        int token;
    };
    static constexpr pair pairs[] = {{"=>", ARROW}, {"..", DOTDOT}, {"**", STARSTAR}, {":=", ASSIGN},
                                     {"/=", NOTEQUAL}, {"<=", LEQ}, {">=", GEQ}, {"::", COLONCOLON}};
    for (const pair& p : pairs)
        if (input.starts_with(p.text)) {
            // This relies on each text in the table being two characters long.
            input.remove_prefix(2);
            return p.token;
        }
    if (c == '.')
        return scan_dot(value);
    if (c == '$') {
        std::size_t end = 1;
        while (end < input.size() && (is_id_char(input[end]) || input[end] == '$'))
            ++end;
        // Unlike a name, this text is a view of the input, with its '$' signs and letter case, so
        // it is valid only as long as the input text is.
        value.text = input.substr(0, end);
        input.remove_prefix(end);
        return SPECIAL_VARIABLE;
    }
    switch (c) {
    case ',':
    case '(':
    case ')':
        // The parser state decides whether the character still belongs to the expression. When it
        // does not, it stays unread in the input.
        if (parser_state.ends_expression_at(c))
            return end_here(input);
        break;
    case '&': case '*': case '+': case '-': case '/': case ':': case ';': case '<': case '=': case '>':
    case '|': case '[': case ']': case '@': case '{': case '}':
        break;
    default: {
        // A character that is not graphic is shown whole, as the byte it is.
        throw_formatted_error("Invalid character '%s' in expression.", input.substr(0, 1));
    }
    }
    input.remove_prefix(1);
    return static_cast<unsigned char>(c);
}

// Blanks may stand between the dot and the word. The comparison with "all" is made on the text as
// typed, before keep_id lowers it, so only the lower-case word is a dereference. A dot with no
// identifier after it is a token of its own.
int ada_lexer::scan_dot(ada_semantic_value& value)
{
    std::string_view& input = parser_state.input_pointer;
    const std::size_t word = skip_blanks(input, 1);
    const std::size_t length = id_length(input, word);
    if (length == 0) {
        input.remove_prefix(1);
        return '.';
    }
    const std::string_view id = input.substr(word, length);
    input.remove_prefix(word + length);
    if (id == "all")
        return DOT_ALL;
    value.text = keep_id(id);
    return DOT_ID;
}

namespace {

// Converts DIGITS in BASE, then scales by BASE to the EXPONENT.
ulongest convert_integer(std::string_view digits, int base, longest exponent)
{
    ulongest result = 0;
    std::size_t i = 0;
    for (; i < digits.size(); ++i) {
        const char c = digits[i];
        // A character that is no digit at all counts as 99, above the bases in use, so it ends the
        // loop just as a digit too large for the base does.
        const int digit = is_digit(c) ? c - '0' : (c >= 'a' && c <= 'z') ? c - 'a' + 10 : 99;
        if (digit >= base)
            break;
        // The test comes before the multiplication, which would wrap silently. In base 10 with 64
        // bits, 1844674407370955161 may still take a 5 but not a 6.
        if (result > (~ulongest{0} - static_cast<ulongest>(digit)) / static_cast<ulongest>(base))
            throw_formatted_error("Integer literal out of range");
        result = result * static_cast<ulongest>(base) + static_cast<ulongest>(digit);
    }
    // A digit that stopped the loop is reported, not dropped: "8#78#" throws at its '8'.
    if (i < digits.size() && (is_alpha(digits[i]) || is_digit(digits[i])))
        throw_formatted_error("Invalid digit `%c' in based literal", digits[i]);
    // Zero stays zero however large the exponent, so the scaling need not be counted out.
    for (longest n = 0; result != 0 && n < exponent; ++n) {
        // The base is at least 2, so a nonzero result doubles or more in each round, and a huge
        // exponent soon throws here instead of running its full count.
        if (result > ~ulongest{0} / static_cast<ulongest>(base))
            throw_formatted_error("Integer literal out of range");
        result *= static_cast<ulongest>(base);
    }
    return result;
}

longest leading_decimal(std::string_view text)
{
    longest result = 0;
    for (char c : text) {
        if (!is_digit(c))
            break;
        if (result > 1'000'000'000)
            return result; // large enough to be refused by every user
        result = result * 10 + (c - '0');
    }
    return result;
}

// Picks the first type that holds the number. With a 32-bit int and a 64-bit long, 2147483647 is
// an int, 2147483648 a long, and 2 to the power 63 an unsigned long.
ada_typed_integer typed_integer(ulongest number)
{
    const builtin_type_set& types = arch_builtin_types(parser_state.arch());
    const unsigned int_bits = types.builtin_int->length * 8;
    const unsigned long_bits = types.builtin_long->length * 8;
    // Shifting a 64-bit number by 64 or more is undefined, so such widths are answered without a
    // shift.
    auto fits = [number](unsigned bits) { return bits >= 64 || (number >> bits) == 0; };
    type* chosen = types.builtin_long_long;
    if (fits(int_bits - 1))
        chosen = types.builtin_int;
    else if (fits(long_bits - 1))
        chosen = types.builtin_long;
    else if (fits(long_bits))
        chosen = types.builtin_unsigned_long;
    else if (!fits(types.builtin_long_long->length * 8 - 1))
        chosen = types.builtin_unsigned_long_long; // a signed type would show it negative
    // The cast keeps the bits: a number above the signed range is negative here and must be read
    // through its unsigned type.
    return {static_cast<longest>(number), chosen};
}

} // namespace

// Tries based, C hexadecimal, decimal real and decimal integer forms in turn. Nothing leaves the
// input until a form is recognised, so a failed attempt falls through with the position still just
// after the leading digits: "16#FF" without its closing '#' yields 16 and leaves "#FF".
int ada_lexer::scan_number(ada_semantic_value& value)
{
    std::string_view& input = parser_state.input_pointer;
    const std::size_t integer = digit_run(input, 0, is_digit);
    std::size_t at = integer;
    // Positions found earlier count from the old start of the input, so after this call they may
    // index the returned text but no longer the input.
    auto take = [&](std::size_t length) {
        const std::string_view text = input.substr(0, length);
        input.remove_prefix(length);
        return text;
    };

    // Based literals.
    if (at < input.size() && input[at] == '#') {
        const std::size_t digits = digit_run(input, at + 1, is_hex_digit);
        if (digits) {
            std::size_t end = at + 1 + digits;
            bool real = false;
            if (end < input.size() && input[end] == '.') {
                const std::size_t fraction = digit_run(input, end + 1, is_hex_digit);
                if (fraction && end + 1 + fraction < input.size() && input[end + 1 + fraction] == '#') {
                    real = true;
                    end += 1 + fraction;
                }
            }
            if (end < input.size() && input[end] == '#') {
                if (real)
                    throw_formatted_error("Based real literals not implemented yet.");
                std::size_t length = end + 1;
                std::optional<std::size_t> exponent;
                if (length < input.size() && (input[length] == 'e' || input[length] == 'E')) {
                    std::size_t digits_at = length + 1;
                    if (digits_at < input.size() && input[digits_at] == '+')
                        ++digits_at;
                    std::size_t digits_end = digits_at;
                    while (digits_end < input.size() && is_digit(input[digits_end]))
                        ++digits_end;
                    // An 'e' with no digits after it is not an exponent and stays in the input.
                    if (digits_end > digits_at) {
                        exponent = digits_at;
                        length = digits_end;
                    }
                }
                // For "16#F_F#E1", integer is 2 and end is 6, so the base is 16, the digits are
                // "ff" and the power is 1: 255 times 16, or 4080.
                const std::string_view text = take(length);
                const int base = static_cast<int>(leading_decimal(canonical_numeral(text.substr(0, integer))));
                if (base < 2 || base > 16)
                    throw_formatted_error("Invalid base: %d.", base);
                const std::string digits_text = canonical_numeral(text.substr(integer + 1, end - integer - 1));
                const longest power = exponent ? leading_decimal(text.substr(*exponent)) : 0;
                value.integer = typed_integer(convert_integer(digits_text, base, power));
                return INT;
            }
        }
    }

    // Hexadecimal in the C manner.
    if (integer == 1 && input[0] == '0' && at < input.size() && (input[at] == 'x' || input[at] == 'X')) {
        std::size_t end = at + 1;
        while (end < input.size() && is_hex_digit(input[end]))
            ++end;
        // A bare "0x" is not taken here: it reads as the integer 0 and leaves the 'x' for the next
        // token.
        if (end > at + 1) {
            const std::string_view text = take(end);
            value.integer = typed_integer(convert_integer(canonical_numeral(text.substr(2)), 16, 0));
            return INT;
        }
    }

    // Decimal reals.
    if (at + 1 < input.size() && input[at] == '.' && is_digit(input[at + 1])) {
        // A digit had to follow the dot, which keeps "1..5" as the integer 1, a DOTDOT and the
        // integer 5.
        std::size_t end = at + 1 + digit_run(input, at + 1, is_digit);
        if (end < input.size() && (input[end] == 'e' || input[end] == 'E')) {
            std::size_t digits_at = end + 1;
            // A minus is accepted for reals alone, since the integer forms scale by repeated
            // multiplication.
            if (digits_at < input.size() && (input[digits_at] == '+' || input[digits_at] == '-'))
                ++digits_at;
            if (const std::size_t digits = digit_run(input, digits_at, is_digit))
                end = digits_at + digits;
        }
        // A literal past the range of a double reads as an infinity, and one below it as zero or a denormal,
        // as the C grammar reads them.
        const double number = parse_float(canonical_numeral(take(end)))->number;
        const builtin_type_set& types = arch_builtin_types(parser_state.arch());
        // The number is held in a double, so long double is chosen only where it too has at most 8
        // bytes; where it has 16, the literal is a double.
        type* chosen = types.builtin_float;
        if (types.builtin_double->length <= 8) {
            chosen = types.builtin_double;
            if (types.builtin_long_double->length <= 8)
                chosen = types.builtin_long_double;
        }
        value.floating = {number, chosen};
        return FLOAT;
    }

    // Decimal integers.
    std::optional<std::size_t> exponent;
    if (at < input.size() && (input[at] == 'e' || input[at] == 'E')) {
        std::size_t digits_at = at + 1;
        if (digits_at < input.size() && input[digits_at] == '+')
            ++digits_at;
        if (const std::size_t digits = digit_run(input, digits_at, is_digit)) {
            exponent = digits_at;
            // The position now takes in the exponent, while integer still marks the end of the
            // digits. For "12e2" they are 4 and 2, so 12 is scaled twice by 10 to give 1200.
            at = digits_at + digits;
        }
    }
    const std::string_view text = take(at);
    const std::string digits = canonical_numeral(text.substr(0, integer));
    const longest power = exponent ? leading_decimal(canonical_numeral(text.substr(*exponent))) : 0;
    value.integer = typed_integer(convert_integer(digits, 10, power));
    return INT;
}

// A tick after a name does not open a character literal, and scan_name sets after_name_quote_ to
// say so. In "T'('a')" the first tick is returned alone and clears the flag, and then "'a'" is a
// literal. Without the flag, "'('" would be taken for the character '('.
int ada_lexer::scan_apostrophe(ada_semantic_value& value)
{
    std::string_view& input = parser_state.input_pointer;
    if (!after_name_quote_) {
        // Character literals.
        if (input.size() >= 3 && is_print(input[1]) && input[2] == '\'') {
            // The tick itself is printable, so three ticks in a row give an apostrophe.
            value.integer = {static_cast<unsigned char>(input[1]),
                             language_string_char_type(parser_state.language(), parser_state.arch())};
            input.remove_prefix(3);
            return CHARLIT;
        }
        // The bracket form gives a character by its code in two hexadecimal digits: '["41"]' is 8
        // characters long and yields 65.
        if (input.size() >= 8 && input.substr(1, 2) == "[\"" && is_hex_digit(input[3]) && is_hex_digit(input[4])
            && input.substr(5, 3) == "\"]'") {
            const std::string digits = canonical_numeral(input.substr(3, 2));
            value.integer = {static_cast<longest>(convert_integer(digits, 16, 0)),
                             language_string_char_type(parser_state.language(), parser_state.arch())};
            input.remove_prefix(8);
            return CHARLIT;
        }
    }

    // An attribute: a tick and a word.
    std::size_t word = skip_blanks(input, 1);
    std::size_t end = word;
    while (end < input.size() && (is_alpha(input[end]) || input[end] == '_'))
        ++end;
    // The length counts the tick too, so it is 6 for "'first"; 0 means that no word follows.
    const std::size_t attribute_length = end > word ? end : 0;

    // A quoted block name before "::".
    const std::size_t close = input.find('\'', 1);
    if (close != std::string_view::npos && close > 1) {
        const std::size_t colons = skip_blanks(input, close + 1);
        // A word after the tick may be a block name and not an attribute. In "'first'::x" the
        // colons are at 7, past the 6 characters of "'first", so the quoted name wins as the
        // longer token. The colons stay in the input for the next call.
        if (input.substr(colons).starts_with("::") && colons > attribute_length) {
            value.text = keep_id(input.substr(0, colons));
            input.remove_prefix(colons);
            return NAME;
        }
    }

    if (attribute_length) {
        const int token = ada_attribute_token(input.substr(1, end - 1));
        input.remove_prefix(end);
        after_name_quote_ = false;
        return token;
    }
    input.remove_prefix(1);
    after_name_quote_ = false;
    return '\'';
}

// Gathers the characters, decoding bracket codes on the way, and moves the input only once the
// closing quote is found.
int ada_lexer::scan_string(ada_semantic_value& value)
{
    std::string_view& input = parser_state.input_pointer;
    std::string text;
    std::size_t at = 1;
    while (true) {
        if (at >= input.size())
            throw_formatted_error("ill-formed or non-terminated string literal");
        const char c = input[at];
        // A quote ends the string at once, so one inside it has to be written as the bracket code
        // handled next.
        if (c == '"')
            break;
        if (c == '[' && input.substr(at).starts_with("[\"\"\"]")) {
            text += '"';
            at += 5;
        } else if (c == '[' && input.size() >= at + 6 && input[at + 1] == '"' && is_hex_digit(input[at + 2])
                   && is_hex_digit(input[at + 3]) && input.substr(at + 4, 2) == "\"]") {
            // The six characters ["41"] give the one byte 'A'. A '[' that opens neither code falls
            // to the next branch and stands for itself.
            text += static_cast<char>(convert_integer(canonical_numeral(input.substr(at + 2, 2)), 16, 0));
            at += 6;
        } else if (is_print(c)) {
            text += c;
            ++at;
        } else {
            throw_formatted_error("ill-formed or non-terminated string literal");
        }
    }
    input.remove_prefix(at + 1);
    value.text = {pool_.copy_string(text), text.size()};
    return STRING;
}

// Takes the longest selected name first, then looks for reasons to give back less: a lone keyword,
// or a ".all" inside. A dot joins only when a name or a quoted operator follows it, so "a..b"
// stops after "a" and leaves the range dots.
int ada_lexer::scan_name(ada_semantic_value& value)
{
    std::string_view& input = parser_state.input_pointer;
    std::size_t end = name_part_length(input, 0);
    const std::size_t first_part = end;
    bool selected = false;
    while (true) {
        const std::size_t dot = skip_blanks(input, end);
        if (dot >= input.size() || input[dot] != '.')
            break;
        const std::size_t part = skip_blanks(input, dot + 1);
        std::size_t length = name_part_length(input, part);
        if (!length)
            length = quoted_operator_length(input, part);
        if (!length)
            break;
        end = part + length;
        selected = true;
    }

    // Keywords, and the words that end an expression.
    if (!selected) {
        const std::string_view word = input.substr(0, first_part);
        const std::size_t after = skip_blanks(input, end);
        // A word before a tick is read as a name, not a keyword, because the name then reaches up
        // to the tick and is the longer token.
        const bool quote_follows = after < input.size() && input[after] == '\'';
        if (!quote_follows) {
            // These words stay in the input, so that the text after the expression can be read
            // from the word itself.
            if (equal_ignoring_case(word, "if") || equal_ignoring_case(word, "task")
                || equal_ignoring_case(word, "thread"))
                return end_here(input);
            for (const keyword_row& row : keywords)
                if (equal_ignoring_case(word, row.word)) {
                    input.remove_prefix(end);
                    return row.token;
                }
        }
    }

    std::string_view text = input.substr(0, end);
    // ".all" in lower case is a dereference, scanned again.
    for (std::size_t dot = text.find('.'); dot != std::string_view::npos; dot = text.find('.', dot + 1)) {
        const std::size_t word = skip_blanks(text, dot + 1);
        // For "p.all.x" the name is cut to "p", and the later calls reach scan_dot for DOT_ALL and
        // then for "x". The test of the character after "all" keeps "p.allocated" whole.
        if (text.substr(word).starts_with("all")
            && (word + 3 >= text.size() || !is_id_char(text[word + 3]))) {
            value.text = keep_id(text.substr(0, dot));
            input.remove_prefix(dot);
            return NAME;
        }
    }
    const std::size_t after = skip_blanks(input, end);
    if (after < input.size() && input[after] == '\'') {
        // The tick that comes next belongs to this name; scan_apostrophe needs to know that before
        // it considers a character literal.
        after_name_quote_ = true;
        input.remove_prefix(after);
    } else {
        input.remove_prefix(end);
    }
    // The text still covers the name, since remove_prefix moved only the start of the input view.
    value.text = keep_id(text);
    return NAME;
}

} // namespace kiv
