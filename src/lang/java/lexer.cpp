// The Java grammar's entry, its lexer and its actions.
#include "lang/java/lexer.h"

#include "common/errors.h"
#include "expr/builder.h"
#include "frame/frame_values.h"
#include "lang/c/c_language.h"
#include "lang/java/grammar.h"
#include "lang/java/java_language.h"
#include "lang/token_table.h"
#include "symtab/block.h"
#include "symtab/lookup.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "symtab/symbol.h"
#include "utility/text.h"
#include "value/builtin_types.h"
#include "value/print_settings.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"

#include <limits>

namespace kiv {
namespace {

// Three-character operators stand ahead of the two-character ones they begin with, so a scan in
// table order reads ">>=" as one token and not as ">>" and "=". Only the ASSIGN_MODIFY rows carry
// an opcode, that of the operation to combine with the assignment. Single-character operators are
// not listed, since next_token returns those as their own character code.
constexpr token_row operator_tokens[] = {
    {">>=", ASSIGN_MODIFY, BINOP_RSH},
    {"<<=", ASSIGN_MODIFY, BINOP_LSH},
    {"+=", ASSIGN_MODIFY, BINOP_ADD},
    {"-=", ASSIGN_MODIFY, BINOP_SUB},
    {"*=", ASSIGN_MODIFY, BINOP_MUL},
    {"/=", ASSIGN_MODIFY, BINOP_DIV},
    {"%=", ASSIGN_MODIFY, BINOP_REM},
    {"|=", ASSIGN_MODIFY, BINOP_BITWISE_IOR},
    {"&=", ASSIGN_MODIFY, BINOP_BITWISE_AND},
    {"^=", ASSIGN_MODIFY, BINOP_BITWISE_XOR},
    {"++", INCREMENT},
    {"--", DECREMENT},
    {"&&", ANDAND},
    {"||", OROR},
    {"<<", LSH},
    {">>", RSH},
    {"==", EQUAL},
    {"!=", NOTEQUAL},
    {"<=", LEQ},
    {">=", GEQ},
};

// Both boolean words share one token code, and word() sets their value from the spelling. "this"
// has no row, so it goes through as an ordinary name.
constexpr token_row keywords[] = {
    {"short", SHORT}, {"false", BOOLEAN_LITERAL}, {"super", SUPER},   {"float", FLOAT},   {"int", INT},
    {"new", NEW},     {"boolean", BOOLEAN},       {"double", DOUBLE}, {"long", LONG},     {"byte", BYTE},
    {"char", CHAR},   {"true", BOOLEAN_LITERAL},
};

constexpr bool is_word_start(char c)
{
    // '$' counts as a start so that dollar variables go through the same scan as names; word()
    // tells them apart afterwards by that first character.
    return is_alpha(c) || c == '_' || c == '$';
}

void write_member(std::string_view name)
{
    // The name applies to whatever was written just before, so the object must already be in the
    // expression.
    write_group(STRUCTOP_PTR, [&] { write_exp_string(name); });
}

// A variable, or a member of "this"; false for anything else.
bool push_variable(std::string_view name)
{
    const block_symbol found = lookup_symbol_in_language(name, parser_state.context_block, VAR_DOMAIN,
                                                         language_number::java, fields_of_this::stop_at);
    // A typedef symbol names a type, not a variable, so it is passed over here and
    // java_push_expression_name can go on to try the name as a class.
    if (found.sym && found.sym->aclass != LOC_TYPEDEF) {
        if (symbol_read_needs_frame(found.sym))
            note_innermost_block(found.found_in);
        write_group(OP_VAR_VALUE, [&] {
            write_exp_elt_block(nullptr);
            write_exp_elt_sym(found.sym);
        });
        return true;
    }
    // There is no symbol to write for a field, so "count" is written as "this" followed by the
    // member "count". The value depends on the frame that supplies "this", hence the note of the
    // context block.
    if (found.is_field_of_this) {
        note_innermost_block(parser_state.context_block);
        write_group(OP_THIS, [] {});
        write_member(name);
        return true;
    }
    return false;
}

} // namespace

// False means that the text is not a number at all, which word() takes as "a plain name" and
// scan_number as an error. Digits that are valid but do not fit throw instead. `number` is reset
// first, so it holds nothing from an earlier use after a false return.
bool java_parse_number(std::string_view text, bool is_floating, java_number& number)
{
    const java_builtin_type_set& types = java_builtin_types(parser_state.arch());
    number = {};
    if (is_floating) {
        const auto parsed = parse_float(text);
        if (!parsed)
            return false;
        const std::string suffix = lower_cased(parsed->suffix);
        if (suffix != "" && suffix != "f" && suffix != "d")
            return false;
        number.floating = parsed->number;
        number.type = suffix == "f" ? types.builtin_float : types.builtin_double;
        return true;
    }
    unsigned base = input_radix;
    // An explicit prefix overrides input_radix: "0x1F" is read as "1F" in base 16, "0t19" as "19"
    // in base 10, and "017" as "17" in base 8, which is 15. A bare "0x" is too short for this
    // branch, falls to the octal one and fails on the 'x'.
    if (text.size() > 2 && text[0] == '0') {
        const char prefix = to_lower(text[1]);
        if (prefix == 'x')
            base = 16, text.remove_prefix(2);
        else if (prefix == 't' || prefix == 'd')
            base = 10, text.remove_prefix(2);
        else
            base = 8, text.remove_prefix(1);
    } else if (text.size() > 1 && text[0] == '0') {
        base = 8;
    }
    type* result = types.builtin_int;
    // The suffix is taken off only after the prefix, so "0x10L" leaves "10" in base 16, a long of
    // 16.
    if (!text.empty() && to_lower(text.back()) == 'l') {
        result = types.builtin_long;
        text.remove_suffix(1);
    }
    // Nothing is left of a lone "l" or of "0xL", and without this test they would pass as zero.
    if (text.empty())
        return false;
    ulongest value = 0;
    for (const char c : text) {
        // The 99 stands above what a letter can yield ('z' is 35), so a character such as '_'
        // fails the base test below.
        const int digit = is_digit(c) ? c - '0' : is_alpha(c) ? to_lower(c) - 'a' + 10 : 99;
        if (digit >= static_cast<int>(base))
            return false;
        if (__builtin_mul_overflow(value, base, &value) || __builtin_add_overflow(value, digit, &value))
            throw_formatted_error("Numeric constant too large");
    }
    // Without a suffix, a decimal literal names its value: one too large for an int is a long, and one too large
    // for a long is unsigned, since as an int it would show another number. A hexadecimal or octal one writes bits:
    // 0x80000000 is the int that Integer.MIN_VALUE is written as, and a larger one is taken as unsigned, which holds
    // it. With a suffix, a hexadecimal or octal "L" literal holds the bits of a long, as 0xffffffffffffffffL is -1;
    // a decimal one names its value, and a value that no long holds is refused rather than shown as another number.
    const bool beyond_long = value > static_cast<ulongest>(std::numeric_limits<longest>::max());
    if (result == types.builtin_long && base == 10 && beyond_long)
        throw_formatted_error("Numeric constant too large");
    // In base 10, 2147483647 stays an int and 2147483648 becomes a long. In another base the limit
    // is one higher: 0x80000000 stays an int and 0x80000001 becomes unsigned. The base may come
    // from input_radix, so undecorated digits follow the second rule when the radix is 16.
    if (result == types.builtin_int && base == 10 && value > 0x7fffffffu)
        result = beyond_long ? arch_builtin_types(parser_state.arch()).builtin_uint64 : types.builtin_long;
    else if (result == types.builtin_int && value > 0x80000000u)
        result = arch_builtin_types(parser_state.arch()).builtin_uint64;
    number.type = result;
    number.integer = static_cast<longest>(value);
    return true;
}

int java_parse()
{
    java_lexer lexer;
    return java_grammar_parse(lexer);
}

// Moves the input back to the start of the last token, so the message shows the text from that
// token on and not what follows it. The marker has no data outside a parse, and then the input
// pointer is used as it stands.
void java_parse_error(std::string_view message)
{
    if (parser_state.previous_token_start.data())
        parser_state.input_pointer = parser_state.previous_token_start;
    if (message.empty())
        throw_formatted_error("error in expression, near `%s'", parser_state.input_pointer);
    throw_formatted_error("%s: near `%s'", message, parser_state.input_pointer);
}

java_lexer::java_lexer() : input_(parser_state.input_pointer) {}

// Drops the marker when the parse ends, also by an exception, so that a later error does not
// rewind into the text of a finished parse.
java_lexer::~java_lexer()
{
    parser_state.previous_token_start = {};
}

std::string_view java_lexer::joined_name(std::string_view outer, std::string_view inner)
{
    // The address is compared first, so the byte after `outer` is read only when `inner` starts
    // right behind it. Names adjacent in one text, as in "a.b", then share a single view without a
    // copy; otherwise the joined text is built and kept.
    if (outer.data() + outer.size() + 1 == inner.data() && outer.data()[outer.size()] == '.')
        return {outer.data(), outer.size() + 1 + inner.size()};
    return keep(string_printf("%s.%s", outer, inner));
}

int java_lexer::next_token(java_semantic_value& value)
{
    for (;;) {
        // Set again on each turn of the loop, so after blanks it marks the token itself and not
        // the space before it.
        parser_state.previous_token_start = input_;
        if (const token_row* row = consume_operator(input_, operator_tokens)) {
            value.opcode = row->opcode;
            return row->code;
        }
        if (input_.empty())
            return 0;
        const char c = input_[0];
        if (c == ' ' || c == '\t' || c == '\n') {
            input_.remove_prefix(1);
            continue;
        }
        if (c == '\'')
            return scan_character(value);
        if (c == '"')
            return scan_string(value);
        // ".5" starts a number, while the dot of "a.b" is returned as a token of its own.
        if (is_digit(c) || (c == '.' && is_digit(char_at(input_, 1))))
            return scan_number(value);
        if (is_word_start(c)) {
            std::size_t length = 0;
            while (length < input_.size() && (is_alnum(input_[length]) || input_[length] == '_' ||
                                              input_[length] == '$' || input_[length] == '<')) {
                // A '<' within a word takes in everything up to its matching '>', commas and
                // blanks included. For "Map<K,List<V>>" the nesting runs 1, 2, 1, 0 and the whole
                // text is one word.
                if (input_[length] == '<') {
                    int nesting = 0;
                    do {
                        nesting += input_[length] == '<' ? 1 : input_[length] == '>' ? -1 : 0;
                        ++length;
                    } while (length < input_.size() && nesting > 0);
                } else {
                    ++length;
                }
            }
            const std::string_view text = input_.substr(0, length);
            // Ends the expression with "if" still unread, which is why the test comes before the
            // prefix is removed. Only the whole word counts: "iffy" is a name.
            if (text == "if")
                return 0;
            input_.remove_prefix(length);
            return word(text, value);
        }
        if (parser_state.ends_expression_at(c))
            return 0;
        // Characters outside this set are refused here, before they could reach the parser as
        // token codes.
        if (std::string_view("!%&*+-/:<=>?()[]^{|}~.,").find(c) == std::string_view::npos)
            throw_formatted_error("Invalid character '%c' in expression", c);
        input_.remove_prefix(1);
        return static_cast<unsigned char>(c);
    }
}

// Tries the quoted text as one character or escape first, and otherwise as a quoted name, which
// goes through word() like an unquoted one. The first attempt works on a copy, so input_ is still
// at the opening quote for the second.
int java_lexer::scan_character(java_semantic_value& value)
{
    std::string_view rest = input_.substr(1);
    if (rest.starts_with('\''))
        throw_formatted_error("Empty character constant");
    std::string text;
    if (consume_prefix(rest, "\\")) {
        c_parse_escape(rest, &text);
    } else if (!rest.empty()) {
        text.push_back(rest.front());
        rest.remove_prefix(1);
    }
    if (consume_prefix(rest, "'") && text.size() == 1) {
        input_ = rest;
        // The cast keeps a byte above 0x7f from becoming a negative character value.
        value.number = {.type = java_builtin_types(parser_state.arch()).builtin_char,
                        .integer = static_cast<unsigned char>(text[0])};
        return INTEGER_LITERAL;
    }
    const std::size_t close = input_.find('\'', 1);
    if (close == std::string_view::npos)
        throw_formatted_error("Unmatched single quote");
    // `close` counts from the opening quote, so close - 1 is the length between the quotes: 'ab'
    // is refused, while 'abc' is taken as a name.
    if (close - 1 <= 2)
        throw_formatted_error("Invalid character constant");
    const std::string_view name = input_.substr(1, close - 1);
    input_.remove_prefix(close + 1);
    return word(name, value);
}

int java_lexer::scan_string(java_semantic_value& value)
{
    input_.remove_prefix(1);
    std::string text;
    // A backslash and what it escapes are consumed together in the body, so an escaped quote does
    // not end the string here.
    while (!consume_prefix(input_, "\"")) {
        if (input_.empty())
            throw_formatted_error("Unterminated string in expression");
        if (consume_prefix(input_, "\\"))
            c_parse_escape(input_, &text);
        else
            text += take_front(input_, 1);
    }
    value.text = keep(text);
    return STRING_LITERAL;
}

int java_lexer::scan_number(java_semantic_value& value)
{
    // In hexadecimal an 'e' is a digit, so "0x1e+2" stops before the sign, while "1e+2" is a
    // single floating-point literal.
    const bool is_hex = input_.size() >= 2 && input_[0] == '0' && to_lower(input_[1]) == 'x';
    bool is_floating = false;
    std::size_t length = 0;
    // Takes all letters and digits, fit or not, so that "12abc" is refused as a whole instead of
    // splitting into a number and a name. The loop has no length test and relies on char_at giving
    // a non-alphanumeric character past the end.
    for (;; ++length) {
        const char c = char_at(input_, length);
        if (!is_hex && (c == '.' || to_lower(c) == 'e'))
            is_floating = true;
        else if ((c == '+' || c == '-') && !is_hex && to_lower(input_[length - 1]) == 'e')
            continue;
        else if (!is_alnum(c))
            break;
    }
    const std::string_view text = input_.substr(0, length);
    if (!java_parse_number(text, is_floating, value.number))
        throw_formatted_error("Invalid number \"%s\"", text);
    input_.remove_prefix(length);
    return is_floating ? FLOATING_POINT_LITERAL : INTEGER_LITERAL;
}

int java_lexer::word(std::string_view text, java_semantic_value& value)
{
    if (const token_row* keyword = find_keyword(text, keywords)) {
        if (keyword->code == BOOLEAN_LITERAL)
            value.number = {.integer = text == "true"};
        return keyword->code;
    }
    if (text.starts_with('$')) {
        // Written to the expression during scanning, unlike names, which wait for an action such
        // as java_push_expression_name.
        write_dollar_variable(text);
        value.text = text;
        return VARIABLE;
    }
    value.text = keep(text);
    java_number number;
    // In radix 16, "beef" may be a variable or a number, and the token code leaves that choice to
    // the grammar. The parsed number serves only as a test and is dropped; java_name_as_integer
    // parses the digits again.
    if (input_radix > 10 && java_parse_number(text, false, number))
        return NAME_OR_INT;
    return IDENTIFIER;
}

// The actions.

void java_name_as_integer(std::string_view digits)
{
    java_number number;
    // The result goes unchecked, so the caller must pass text that already parsed as a number
    // under the same input_radix.
    java_parse_number(digits, false, number);
    write_exp_long_constant(number.type, number.integer);
}

void java_floating(type* float_type, double number)
{
    write_group(OP_DOUBLE, [&] {
        write_exp_elt_type(float_type);
        write_exp_elt_dblcst(number);
    });
}

void java_string(std::string_view text)
{
    const std::string piece(text);
    write_exp_string_vector(c_string_narrow, {&piece, 1});
}

void java_typed_operator(exp_opcode op, type* operand_type)
{
    write_group(op, [&] { write_exp_elt_type(operand_type); });
}

void java_modifying_assignment(exp_opcode op)
{
    // "a += b" is written as BINOP_ASSIGN_MODIFY holding BINOP_ADD.
    write_group(BINOP_ASSIGN_MODIFY, [&] { write_exp_elt_opcode(op); });
}

void java_array(longest last_index)
{
    // The bounds are inclusive and start at 0, so an array of three elements has a last index of
    // 2.
    write_group(OP_ARRAY, [&] {
        write_exp_elt_longcst(0);
        write_exp_elt_longcst(last_index);
    });
}

void java_call(int argument_count)
{
    write_group(OP_FUNCALL, [&] { write_exp_elt_longcst(argument_count); });
}

void java_push_fieldnames(std::string_view names)
{
    // For "a.b.c" this writes the members a and b, and the line after the loop writes c, each
    // applying to the result of the one before. A name without a dot skips the loop.
    for (std::size_t dot; (dot = names.find('.')) != std::string_view::npos; names.remove_prefix(dot + 1))
        write_member(names.substr(0, dot));
    write_member(names);
}

void java_push_expression_name(std::string_view name)
{
    // An undotted name is tried as a variable, then as a class, then as a linker symbol, so a
    // variable hides a class of the same name. In a dotted name the first part is tried as a
    // variable before any class is looked up.
    const std::size_t first_dot = name.find('.');
    if (first_dot == std::string_view::npos) {
        if (push_variable(name))
            return;
        if (type* found = java_lookup_class(name))
            return java_typed_operator(OP_TYPE, found);
        if (minimal_symbol* linker_symbol = lookup_minimal_symbol(name))
            return write_exp_msymbol(linker_symbol);
        require_symbols();
        throw_formatted_error("No symbol \"%s\" in current context", name);
    }
    if (push_variable(name.substr(0, first_dot)))
        return java_push_fieldnames(name.substr(first_dot + 1));
    // Tries ever longer prefixes and stops at the first that is a class: for "java.lang.Math.PI"
    // these are "java", "java.lang" and "java.lang.Math", which leaves "PI". On the last turn
    // `end` is npos and the prefix is the whole name.
    for (std::size_t end = first_dot;; end = name.find('.', end + 1)) {
        const std::string_view prefix = name.substr(0, end);
        if (type* found = java_lookup_class(prefix)) {
            if (end == std::string_view::npos)
                return java_typed_operator(OP_TYPE, found);
            const std::string_view rest = name.substr(end + 1);
            const std::size_t next_dot = rest.find('.');
            // Only the name right after the class is scoped to it; further names are members of
            // that value, so "Cls.out.count" scopes "out" and then selects "count".
            write_group(OP_SCOPE, [&] {
                write_exp_elt_type(found);
                write_exp_string(rest.substr(0, next_dot));
            });
            if (next_dot != std::string_view::npos)
                java_push_fieldnames(rest.substr(next_dot + 1));
            return;
        }
        if (end == std::string_view::npos)
            break;
    }
    throw_formatted_error("unknown type `%s'", name);
}

type* java_take_cast_type()
{
    std::vector<exp_element>& elements = parser_state.expression_out->elements;
    const std::size_t size = elements.size();
    // A type is written as three elements, with OP_TYPE on both sides of the type itself. The size
    // is tested first because the indexes below it would wrap on a shorter expression.
    if (size < 3 || elements[size - 1].opcode != OP_TYPE || elements[size - 3].opcode != OP_TYPE)
        throw_formatted_error("Invalid cast expression");
    type* cast = elements[size - 2].type;
    // Removes the type from the expression, since it becomes the target of the cast and not an
    // operand.
    elements.resize(size - 3);
    // A class type becomes a pointer to the structure, while a primitive type is returned
    // unchanged. The typedef is resolved only for the test, so the result keeps the type as it was
    // named.
    return check_typedef(cast)->code() == TYPE_CODE_STRUCT ? lookup_pointer_type(cast) : cast;
}

void java_unimplemented(const char* form)
{
    throw_formatted_error("FIXME - %s", form);
}

void java_unsupported_invocation()
{
    throw_formatted_error("Form of method invocation not implemented");
}

type* java_lookup_class(std::string_view name)
{
    // Gives null when nothing is found and does not check the kind of type, which java_class_named
    // does for callers that need a structure.
    const symbol* found = lookup_symbol(name, parser_state.context_block, STRUCT_DOMAIN).sym;
    return found ? found->type : nullptr;
}

type* java_class_named(std::string_view name)
{
    type* found = java_lookup_class(name);
    if (!found || check_typedef(found)->code() != TYPE_CODE_STRUCT)
        throw_formatted_error("No class named `%s'", name);
    return found;
}

} // namespace kiv
