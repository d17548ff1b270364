// The entry to the Pascal grammar, its lexer and its actions.
#include "lang/pascal/parser.h"

#include "cli/completer.h"
#include "common/errors.h"
#include "common/scope_guard.h"
#include "expr/builder.h"
#include "frame/frame_values.h"
#include "lang/grammar_actions.h"
#include "lang/pascal/grammar.h"
#include "lang/pascal/pascal_language.h"
#include "symtab/lookup.h"
#include "symtab/objfile.h"
#include "utility/ascii.h"
#include "utility/text.h"
#include "value/builtin_types.h"
#include "value/charset.h"
#include "value/convenience.h"
#include "value/print_settings.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <algorithm>
#include <array>
#include <string>

namespace kiv {
namespace {

// Turns the text of a Pascal expression into tokens and supplies the actions that write the parsed
// expression. The lexer takes tokens off the front of the shared input pointer, trying operator
// words before single characters and looking words up as symbols, files or types. The actions
// append operands before their operators. Lexer and actions share a parse state: current_type is
// the type of what was last written, or null when unknown, and the lexer uses it to recognise
// field names. So an action that writes an operand or changes its type must update current_type as
// well.
struct operator_word {
    std::string_view text;
    int token;
};

// Texts must be in lower case, because operator_matches lowers only the input before comparing.
constexpr std::array<operator_word, 9> three_character_operators = {{
    {"shr", RSH},
    {"shl", LSH},
    {"and", ANDAND},
    {"div", DIV},
    {"not", NOT},
    {"mod", MOD},
    {"inc", INCREMENT},
    {"dec", DECREMENT},
    {"xor", XOR},
}};

constexpr std::array<operator_word, 6> two_character_operators = {{
    {"or", OR},
    {"<>", NOTEQUAL},
    {"<=", LEQ},
    {">=", GEQ},
    {":=", ASSIGN},
    {"::", COLONCOLON},
}};

bool is_word_character(char c)
{
    return is_alnum(c) || c == '_';
}

// A row matches without regard to case; a word only as a whole word.
bool operator_matches(std::string_view input, std::string_view text)
{
    if (input.size() < text.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (to_lower(input[i]) != text[i])
            return false;
    // Stops a word operator from matching the start of a longer name: "shr" does not match
    // "shrink", because an i follows. Symbols such as "<=" need no such boundary.
    return !is_alpha(text[0]) || input.size() == text.size() || !is_word_character(input[text.size()]);
}

std::string upper_case(std::string_view text)
{
    std::string result(text);
    std::ranges::transform(result, result.begin(), [](char c) { return to_upper(c); });
    return result;
}

std::string capitalized(std::string_view text)
{
    std::string result(text);
    std::ranges::transform(result, result.begin(), [](char c) { return to_lower(c); });
    if (!result.empty())
        result[0] = to_upper(result[0]);
    return result;
}

block_symbol lookup_variable(std::string_view name, const block* scope,
                             fields_of_this members = fields_of_this::pass_over)
{
    return lookup_symbol_in_language(name, scope, VAR_DOMAIN, parser_state.language()->la_number, members);
}

// The length of a word with its balanced "<...>" groups.
std::size_t word_length(std::string_view input)
{
    std::size_t length = 0;
    while (length < input.size()) {
        const char c = input[length];
        if (is_word_character(c) || c == '$') {
            ++length;
        } else if (c == '<') {
            // Skips to the ">" that closes this "<", so "list<pair<int>>" counts as one word of 15
            // characters. Without a closing ">" the "<" is left as an operator, and "i<5" gives
            // the word "i".
            int depth = 0;
            std::size_t end = length;
            for (; end < input.size(); ++end) {
                if (input[end] == '<')
                    ++depth;
                else if (input[end] == '>' && --depth == 0)
                    break;
            }
            if (end == input.size())
                break;
            length = end + 1;
        } else {
            break;
        }
    }
    return length;
}

bool is_digit_of_radix(char c, unsigned radix)
{
    // In radix 16, f is 5 + 10 = 15 and passes, while g is 16 and does not.
    if (is_digit(c))
        return static_cast<unsigned>(c - '0') < radix;
    return radix > 10 && is_alpha(c) && static_cast<unsigned>(to_lower(c) - 'a' + 10) < radix;
}

} // namespace

// Runs the grammar on a fresh state, so no type or field search is left over from an earlier
// expression. The grammar's trace flag follows parser_debug for the length of this call only.
int pascal_parse()
{
    const scoped_restore tracing(pascal_grammar_debug, parser_debug);
    pascal_parse_state state;
    pascal_parser parser(state);
    return pascal_grammar_parse(parser);
}

// Converts the text of a number and returns INT or FLOAT with the value filled in. Text that is no
// number returns ERROR, while an integer too large for ulongest throws.
int pascal_parse_number(std::string_view text, bool is_float, pascal_semantic_value& value)
{
    kivarch* arch = parser_state.arch();
    const builtin_type_set& types = arch_builtin_types(arch);
    if (is_float) {
        const auto parsed = parse_c_float(arch, text);
        if (!parsed)
            return ERROR;
        value.floating = {parsed->type, parsed->number};
        return FLOAT;
    }

    unsigned base = input_radix;
    std::string_view digits = text;
    // An explicit prefix overrides input_radix: "0x1F" is 1 * 16 + 15 = 31, and both 0d and 0t
    // mean decimal. Three characters are required, so that at least one follows the prefix.
    if (text.size() >= 3 && text[0] == '0') {
        const char letter = to_lower(text[1]);
        if (letter == 'x')
            base = 16, digits.remove_prefix(2);
        else if (letter == 'd' || letter == 't')
            base = 10, digits.remove_prefix(2);
    }
    // Equal sizes mean that no prefix was removed, so a leading zero marks octal, as in C: "017"
    // is 15. A lone "0" keeps the input radix.
    if (digits.size() == text.size() && text.size() > 1 && text[0] == '0')
        base = 8;

    ulongest number = 0;
    int long_suffixes = 0;
    bool is_unsigned = false;
    for (const char c : digits) {
        const char lower = to_lower(c);
        unsigned digit;
        if (is_digit(c)) {
            digit = c - '0';
        } else if (lower >= 'a' && lower <= 'z' && lower - 'a' + 10 < static_cast<int>(base)) {
            digit = lower - 'a' + 10;
        } else if (lower == 'l') {
            ++long_suffixes;
            continue;
        } else if (lower == 'u') {
            is_unsigned = true;
            continue;
        } else {
            return ERROR;
        }
        // Letters are already held below the base above; this turns away decimal digits that are
        // too large, such as the 8 in "08".
        if (digit >= base)
            return ERROR;
        // A value that wraps can land on zero or above the value before it, so the step itself is checked.
        if (__builtin_mul_overflow(number, base, &number) || __builtin_add_overflow(number, digit, &number))
            throw_formatted_error("Numeric constant too large.");
    }

    // Tests whether the value fits in the type's bits with the sign bit counted as usable. Types
    // of 64 bits or more return early, as shifting a 64-bit number by its full width is undefined.
    const auto fits = [&](const type* t) {
        const unsigned bits = 8 * t->length;
        return bits >= 64 || (number >> bits) == 0;
    };
    // A set top bit would make the value negative in the signed type, so the unsigned one is
    // chosen. With a 4-byte int, 2147483647 stays int, 4294967295 becomes unsigned int, and
    // 4294967296 no longer fits and moves on to long.
    const auto top_bit_set = [&](const type* t) { return ((number >> (8 * t->length - 1)) & 1) != 0; };
    type* signed_type;
    type* unsigned_type;
    // One l rules out int and two rule out long as well; beyond that, the first type wide enough
    // is used.
    if (long_suffixes == 0 && fits(types.builtin_int))
        signed_type = types.builtin_int, unsigned_type = types.builtin_unsigned_int;
    else if (long_suffixes <= 1 && fits(types.builtin_long))
        signed_type = types.builtin_long, unsigned_type = types.builtin_unsigned_long;
    else
        signed_type = types.builtin_long_long, unsigned_type = types.builtin_unsigned_long_long;
    value.number = {is_unsigned || top_bit_set(signed_type) ? unsigned_type : signed_type,
                    static_cast<longest>(number)};
    return INT;
}

// The lexer.

int pascal_parser::next_token(pascal_semantic_value& value)
{
    // The scanning methods store the token's value through this pointer, so it has to be set
    // before scan runs.
    value_ = &value;
    return scan();
}

int pascal_parser::scan()
{
    std::string_view& input = parser_state.input_pointer;
    // Reads and clears the flag in one step, so it holds only for the token right after a dot.
    const bool dot_was_last = std::exchange(dot_while_completing_, false);
    while (!input.empty() && (input[0] == ' ' || input[0] == '\t' || input[0] == '\n'))
        input.remove_prefix(1);
    // Recorded after the blanks, so it marks the token itself.
    parser_state.previous_token_start = input;

    // Operator words come before the general word scan, which would take "div" for a name, and
    // two-character symbols come before single characters, which would split ":=" into ":" and
    // "=".
    if (input.size() >= 3)
        for (const operator_word& row : three_character_operators)
            if (operator_matches(input, row.text)) {
                input.remove_prefix(row.text.size());
                return row.token;
            }
    if (input.size() >= 2)
        for (const operator_word& row : two_character_operators)
            if (operator_matches(input, row.text)) {
                input.remove_prefix(row.text.size());
                return row.token;
            }

    // At the end of the input, a dot as the last token while a field is being searched for means
    // that the field name is yet to be typed. COMPLETE lets the grammar accept that; otherwise 0
    // ends the parse.
    if (input.empty() || input[0] == '\0')
        return dot_was_last && state_.searching_field ? COMPLETE : 0;

    const char c = input[0];
    switch (c) {
    case '(':
    case ')':
    case ',':
        // The character may belong to the text around the expression. In that case it is left in
        // the input and the parse ends here.
        if (parser_state.ends_expression_at(c))
            return 0;
        input.remove_prefix(1);
        return c;
    case '.':
        if (input.size() > 1 && is_digit(input[1]))
            return scan_number();
        input.remove_prefix(1);
        // Only completion needs to know that a dot came last, so the flag stays false in an
        // ordinary parse.
        dot_while_completing_ = parser_state.completion_mode;
        return c;
    case '\'': return scan_character(*value_);
    case '"': return scan_string(*value_);
    default: break;
    }
    if (std::string_view("!&*+-/:<=>?@[]^{|}~").find(c) != std::string_view::npos) {
        input.remove_prefix(1);
        return c;
    }
    if (is_digit(c))
        return scan_number();
    if (!is_alpha(c) && c != '_' && c != '$')
        throw_formatted_error("Invalid character '%c' in expression.", c);

    // The word "if" ends the expression and is deliberately not consumed, so that the caller can
    // read the condition that follows. Longer words that begin with those letters are not
    // affected.
    const std::string_view word = input.substr(0, word_length(input));
    if (word.size() == 2 && to_upper(word[0]) == 'I' && to_upper(word[1]) == 'F')
        return 0;
    input.remove_prefix(word.size());
    const std::string upper = upper_case(word);
    if (upper == "CLASS" || upper == "OBJECT")
        return CLASS;
    if (upper == "RECORD")
        return STRUCT;
    if (upper == "SIZEOF")
        return SIZEOF;
    if (upper == "TRUE") {
        value_->count = 1;
        return TRUEKEYWORD;
    }
    if (upper == "FALSE") {
        value_->count = 0;
        return FALSEKEYWORD;
    }
    // SELF is a keyword only where a "this" is visible; elsewhere it goes on to be classified as
    // an ordinary name.
    if (upper == "SELF" && lookup_variable("this", parser_state.context_block).sym)
        return THIS;
    if (word[0] == '$') {
        // The lexer writes the variable to the expression itself. If it already exists as a
        // convenience variable, its type becomes current_type, so that a field after it can be
        // recognised.
        write_dollar_variable(word);
        if (internalvar* variable = lookup_only_internalvar(word.substr(1)))
            state_.current_type = value_type(value_of_internalvar(parser_state.arch(), variable));
        return VARIABLE;
    }
    return classify_word(keep(word), *value_);
}

// Finds the extent of the number first and leaves its conversion to pascal_parse_number. The input
// advances only after that succeeds.
int pascal_parser::scan_number()
{
    std::string_view& input = parser_state.input_pointer;
    std::size_t length = 0;
    bool hex = input_radix > 10;
    if (input.size() >= 2 && input[0] == '0') {
        const char letter = to_lower(input[1]);
        if (letter == 'x')
            hex = true, length = 2;
        else if (letter == 'd' || letter == 't')
            hex = false, length = 2;
    }
    bool seen_point = false;
    bool is_float = false;
    while (length < input.size()) {
        const char c = input[length];
        // An e starts an exponent only outside hexadecimal, and a sign belongs to the number only
        // directly after it. So "1e-5" is one float in decimal, while "0x1e-5" stops before the
        // minus and becomes a subtraction.
        if (!hex && (c == 'e' || c == 'E')) {
            // An exponent also counts as the point, so a later dot ends the number.
            seen_point = is_float = true;
            ++length;
            if (length < input.size() && (input[length] == '+' || input[length] == '-'))
                ++length;
        } else if (c == '.' && !seen_point) {
            seen_point = is_float = true;
            ++length;
        } else if (is_alnum(c)) {
            ++length;
        } else {
            break;
        }
    }
    const std::string_view text = input.substr(0, length);
    if (pascal_parse_number(text, is_float, *value_) == ERROR)
        throw_formatted_error("Invalid number \"%s\".", text);
    input.remove_prefix(length);
    return is_float ? FLOAT : INT;
}

// Reads what follows a single quote: one character or escape closed by a quote is a character
// constant, and anything longer is a quoted name. Scanning works on a copy of the input, so the
// second case can start again from the opening quote.
int pascal_parser::scan_character(pascal_semantic_value& value)
{
    std::string_view& input = parser_state.input_pointer;
    std::string_view rest = input.substr(1);
    if (rest.starts_with('\''))
        throw_formatted_error("Empty character constant.");
    int character = 0;
    if (consume_prefix(rest, "\\")) {
        character = parse_escape_sequence(parser_state.arch(), rest).value_or(0);
    } else if (!rest.empty()) {
        character = static_cast<unsigned char>(rest[0]);
        rest.remove_prefix(1);
    }
    if (rest.starts_with('\'')) {
        input = rest.substr(1);
        value.number = {arch_builtin_types(parser_state.arch()).builtin_char, character};
        return INT;
    }

    // A quoted name, with both its quotes.
    const std::size_t length = input.size() - skip_quoted(input).size();
    // Two quotes and at least one character between them make three.
    if (length < 3)
        throw_formatted_error("Invalid character constant.");
    if (input[length - 1] != '\'')
        throw_formatted_error("Unmatched single quote.");
    const std::string_view name = input.substr(1, length - 2);
    // The input has to be past the closing quote before classify_word runs, because that looks at
    // what follows for "::" and for the end of a text being completed.
    input.remove_prefix(length);
    return classify_word(keep(name), value);
}

// Collects the string's bytes with escapes resolved, and moves the input only once the closing
// quote is found. An escape that yields no character adds nothing.
int pascal_parser::scan_string(pascal_semantic_value& value)
{
    std::string_view& input = parser_state.input_pointer;
    std::string_view rest = input.substr(1);
    std::string bytes;
    while (true) {
        if (rest.empty())
            throw_formatted_error("Unterminated string in expression.");
        if (consume_prefix(rest, "\"")) {
            break;
        } else if (consume_prefix(rest, "\\")) {
            if (const auto character = parse_escape_sequence(parser_state.arch(), rest); character && !rest.empty())
                bytes.push_back(static_cast<char>(*character));
            else if (character && *character != 0)
                bytes.push_back(static_cast<char>(*character));
        } else {
            bytes.push_back(rest[0]);
            rest.remove_prefix(1);
        }
    }
    input = rest;
    value.bytes = keep(bytes);
    return STRING;
}

// Decides what a name stands for, in order of precedence: a field of the current record, a
// function or file, a type, then a plain name. The input must already be past the word.
int pascal_parser::classify_word(std::string_view word, pascal_semantic_value& value)
{
    value.name = {.text = word};
    pascal_name& name = value.name;
    // The word that ends a text being completed is the start of a field's name, whole or not.
    const bool being_completed = parser_state.completion_mode && parser_state.input_pointer.empty();
    if (state_.searching_field && state_.current_type && !being_completed) {
        state_.searching_field = false;
        // The last argument makes a failed lookup return null, so a word that is no field carries
        // on below as an ordinary name.
        if (lookup_struct_elt_type(state_.current_type, word, true))
            return FIELDNAME;
    }
    state_.searching_field = false;

    // Completing, the words before the one being completed still name what they name: the record whose fields
    // complete "base." is the variable's.
    const block* scope = parser_state.context_block;
    {
        block_symbol found = lookup_variable(word, scope, fields_of_this::stop_at);
        if (!found.sym && !found.is_field_of_this) {
            // Pascal ignores case but symbol lookup may not, so a miss is tried again as "MYVAR"
            // and then "Myvar" for an input of "myVar". The spelling that hits replaces the text,
            // and later lookups use it.
            for (const std::string& other : {upper_case(word), capitalized(word)}) {
                found = lookup_variable(other, scope, fields_of_this::stop_at);
                if (found.sym || found.is_field_of_this) {
                    name.text = keep(other);
                    break;
                }
            }
        }
        name.symbol = found.sym;
        name.block = found.found_in;
        name.is_field_of_this = found.is_field_of_this;
    }

    if (name.symbol) {
        if (name.symbol->aclass == LOC_BLOCK)
            return BLOCKNAME;
        // A source file of that name takes precedence over a type or variable symbol, though not
        // over a function, which was dealt with above.
        if (const symtab* file = lookup_symtab(name.text)) {
            name.block = file->blockvector->static_block();
            return BLOCKNAME;
        }
        if (name.symbol->aclass == LOC_TYPEDEF) {
            name.type = name.symbol->type;
            std::string_view& input = parser_state.input_pointer;
            // Extends a type name through nested types: after "Outer" with "::Inner" next, the
            // joined "Outer::Inner" is looked up whole. The input advances only if that is a type;
            // otherwise the "::" is left for the grammar.
            while (input.starts_with("::")) {
                const std::string_view after = input.substr(2);
                const std::size_t length = word_length(after);
                if (length == 0)
                    break;
                const std::string joined = string_printf("%s::%s", name.text, after.substr(0, length));
                const symbol* inner = lookup_variable(joined, scope).sym;
                if (!inner || inner->aclass != LOC_TYPEDEF)
                    break;
                name.text = keep(joined);
                name.type = inner->type;
                input = after.substr(length);
            }
            return TYPENAME;
        }
        // The assignment is the test: a primitive type name beats a variable that has the same
        // name.
        if ((name.type = language_lookup_primitive_type(parser_state.language(), parser_state.arch(), name.text)))
            return TYPENAME;
        return NAME;
    }

    if (const symtab* file = lookup_symtab(name.text)) {
        name.block = file->blockvector->static_block();
        return BLOCKNAME;
    }
    if ((name.type = language_lookup_primitive_type(parser_state.language(), parser_state.arch(), name.text)))
        return TYPENAME;
    // In radix 16 an unknown word such as "face" could be a number, while "fog" fails to parse as
    // one and stays a name. The number goes into a local value, so the name details already stored
    // are kept and the grammar can settle the choice.
    if (is_digit_of_radix(name.text[0], input_radix) && is_alpha(name.text[0])) {
        pascal_semantic_value number;
        if (pascal_parse_number(name.text, false, number) == INT)
            return NAME_OR_INT;
    }
    return NAME;
}

// The actions.

bool pascal_parser::current_is_integral() const
{
    return state_.current_type && is_integral_type(state_.current_type);
}

void pascal_parser::integer(type* integer_type, longest number)
{
    write_exp_long_constant(integer_type, number);
    state_.current_type = integer_type;
}

void pascal_parser::boolean(bool truth)
{
    type* boolean_type = arch_builtin_types(parser_state.arch()).builtin_bool;
    write_group(OP_BOOL, [&] { write_exp_elt_longcst(truth); });
    state_.current_type = boolean_type;
}

void pascal_parser::floating(const pascal_float& number)
{
    write_group(OP_DOUBLE, [&] {
        write_exp_elt_type(number.type);
        write_exp_elt_dblcst(number.number);
    });
    state_.current_type = number.type;
}

// Writes the characters as separate constants, then an OP_ARRAY with the bounds that gather them:
// "ab" gives two constants and the bounds 0 and 1. An empty string has an upper bound of -1.
void pascal_parser::string(std::string_view bytes)
{
    type* character = arch_builtin_types(parser_state.arch()).builtin_char;
    for (const char c : bytes)
        write_exp_long_constant(character, static_cast<unsigned char>(c));
    write_group(OP_ARRAY, [&] {
        write_exp_elt_longcst(0);
        write_exp_elt_longcst(std::ssize(bytes) - 1);
    });
    state_.current_type = nullptr;
}

void pascal_parser::size_of(type* measured)
{
    const std::uint32_t size = checked_type_length(measured);
    integer(language_size_type_holding(parser_state.language(), parser_state.arch(), size), size);
}

// Writes the member access and moves current_type on to the field's type, which lets chains such
// as a.b.c be followed. An unknown record type stays unknown.
void pascal_parser::field(std::string_view name)
{
    write_group(STRUCTOP_STRUCT, [&] { write_exp_string(name); });
    state_.searching_field = false;
    if (!state_.current_type)
        return;
    type* record = check_typedef(state_.current_type);
    // Pointers are followed to the record, through several levels if need be, so a field can be
    // found from a pointer too.
    while (record->code() == TYPE_CODE_PTR)
        record = check_typedef(record->target_type());
    // An empty name has no field to look up, and a name that isn't found gives null without an
    // error.
    state_.current_type = name.empty() ? nullptr : lookup_struct_elt_type(record, name, true);
}

// Call before writing a subscript. A Pascal string is a record, so the access to its character
// member is written first and the index then applies to the characters. Other types pass through
// unchanged.
type* pascal_parser::subscript_string()
{
    const char* characters = nullptr;
    if (state_.current_type && is_pascal_string_type(state_.current_type, nullptr, nullptr, nullptr, nullptr,
                                                     &characters)) {
        write_group(STRUCTOP_STRUCT, [&] { write_exp_string(characters); });
        state_.current_type = lookup_struct_elt_type(state_.current_type, characters, true);
    }
    return state_.current_type;
}

// Pascal's "/" always gives a real number, so two integers are divided as reals.
void pascal_parser::division(bool left_is_integer)
{
    // The right operand was written last, so the cast applies to it alone: 7 / 2 is written as 7,
    // 2, cast, divide. The caller has to note whether the left operand was an integer before the
    // right one is parsed, because current_type is overwritten then.
    if (left_is_integer && current_is_integral()) {
        type* real = arch_builtin_types(parser_state.arch()).builtin_long_double;
        write_group(UNOP_CAST, [&] { write_exp_elt_type(real); });
        state_.current_type = real;
    }
    write_exp_elt_opcode(BINOP_DIV);
}

void pascal_parser::cast(type* target)
{
    if (state_.current_type) {
        type* operand = check_typedef(state_.current_type);
        // When a pointer to a structure is cast to a structure type, the object is meant, so the
        // pointer is dereferenced before the cast is written.
        if (operand->code() == TYPE_CODE_PTR && check_typedef(operand->target_type())->code() == TYPE_CODE_STRUCT &&
            check_typedef(target)->code() == TYPE_CODE_STRUCT)
            write_exp_elt_opcode(UNOP_IND);
    }
    write_group(UNOP_CAST, [&] { write_exp_elt_type(target); });
    state_.current_type = target;
}

void pascal_parser::this_object()
{
    write_group(OP_THIS, [] {});
    const symbol* self = lookup_variable("this", parser_state.context_block).sym;
    state_.current_type = self ? self->type : nullptr;
    if (state_.current_type) {
        type* resolved = check_typedef(state_.current_type);
        // A pointer "this" is dereferenced, so SELF denotes the object itself and current_type is
        // the structure.
        if (resolved->code() == TYPE_CODE_PTR &&
            check_typedef(resolved->target_type())->code() == TYPE_CODE_STRUCT) {
            write_exp_elt_opcode(UNOP_IND);
            state_.current_type = resolved->target_type();
        }
    }
}

void pascal_parser::variable(const pascal_name& name)
{
    if (name.symbol) {
        // A symbol whose value depends on a frame ties the expression to the block where it was
        // found.
        if (symbol_read_needs_frame(name.symbol))
            note_innermost_block(name.block);
        write_variable(nullptr, name.symbol);
        state_.current_type = name.symbol->type;
    } else if (name.is_field_of_this) {
        // Here "this" stays a pointer, which is why the access is STRUCTOP_PTR, in contrast to
        // this_object.
        write_group(OP_THIS, [] {});
        write_group(STRUCTOP_PTR, [&] { write_exp_string(name.text); });
        state_.current_type = nullptr;
    } else {
        // Without debug symbols for the name, the linker's symbol is the last resort. It sets no
        // type, so fields after it cannot be recognised by the lexer.
        write_linker_symbol(name.text);
        state_.current_type = nullptr;
    }
}

void pascal_parser::global_variable(std::string_view name)
{
    // A null block keeps the search away from local scopes, so a local variable cannot hide the
    // global one.
    if (symbol* found = lookup_variable(name, nullptr).sym) {
        write_variable(nullptr, found);
        state_.current_type = found->type;
    } else {
        write_linker_symbol(name);
        state_.current_type = nullptr;
    }
}

void pascal_parser::variable_in_block(const block* scope, std::string_view name)
{
    state_.current_type = write_variable_in_block(scope, name)->type;
}

void pascal_parser::scoped_name(type* scope, std::string_view name)
{
    write_group(OP_SCOPE, [&] {
        write_exp_elt_type(scope);
        write_exp_string(name);
    });
    state_.current_type = nullptr;
}

// Gives the scope to search for a name qualified by a function or file. The function's own block
// is preferred, then the static block of a source file with that name; if neither exists, it
// throws.
const block* pascal_parser::function_block(const pascal_name& function)
{
    if (function.symbol && function.symbol->aclass == LOC_BLOCK)
        return function.symbol->function_block;
    if (const symtab* file = lookup_symtab(function.text))
        return file->blockvector->static_block();
    throw_formatted_error("No file or function \"%s\".", function.text);
}

// After a call, current_type becomes the function's return type. For a null type, or one that is
// no function, such as a pointer, it becomes unknown.
void pascal_parser::call_result(type* function)
{
    type* resolved = function ? check_typedef(function) : nullptr;
    state_.current_type = resolved && resolved->code() == TYPE_CODE_FUNC ? resolved->target_type() : nullptr;
}

type* pascal_parser::pointer_to(type* target)
{
    return lookup_pointer_type(target);
}

type* pascal_parser::struct_named(std::string_view name)
{
    return lookup_struct_type(name, parser_state.context_block);
}

} // namespace kiv
