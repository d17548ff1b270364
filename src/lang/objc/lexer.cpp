// The Objective-C grammar's entry, its lexer, and the actions that C's do not cover.
#include "lang/objc/lexer.h"

#include "common/errors.h"
#include "expr/builder.h"
#include "lang/c/actions.h"
#include "lang/c/c_language.h"
#include "lang/c/lexer.h"
#include "lang/grammar_actions.h"
#include "lang/objc/grammar.h"
#include "lang/objc/objc_language.h"
#include "lang/token_table.h"
#include "symtab/block.h"
#include "symtab/lookup.h"
#include "symtab/symbol.h"
#include "symtab/symtab.h"
#include "utility/text.h"
#include "value/builtin_types.h"
#include "value/charset.h"
#include "value/print_settings.h"
#include "value/type.h"
#include "value/type_lookup.h"

namespace kiv {
namespace {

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
    {"->", ARROW},
    {"&&", ANDAND},
    {"||", OROR},
    {"::", COLONCOLON},
    {"<<", LSH},
    {">>", RSH},
    {"==", EQUAL},
    {"!=", NOTEQUAL},
    {"<=", LEQ},
    {">=", GEQ},
};

constexpr token_row keywords[] = {
    {"int", INT_KEYWORD},
    {"enum", ENUM},
    {"long", LONG},
    cplus_token("class", CLASS),
    {"union", UNION},
    {"short", SHORT},
    {"const", CONST_KEYWORD},
    {"struct", STRUCT},
    {"signed", SIGNED_KEYWORD},
    {"sizeof", SIZEOF},
    {"double", DOUBLE_KEYWORD},
    {"unsigned", UNSIGNED},
    cplus_token("template", TEMPLATE),
    {"volatile", VOLATILE_KEYWORD},
};

constexpr bool is_name_character(char c)
{
    return is_alnum(c) || c == '_' || c == '$';
}

// Reads an escape after its backslash into TEXT; false when it stands for nothing.
bool append_escape(std::string_view& input, std::string& text)
{
    const auto character = parse_escape_sequence(parser_state.arch(), input);
    if (!character)
        return false;
    text += static_cast<char>(*character);
    return true;
}

} // namespace

int objc_parse()
{
    clear_msglists();
    objc_lexer lexer;
    c_actions actions;
    return objc_grammar_parse(lexer, actions);
}

void objc_parse_error(std::string_view message)
{
    const std::string_view shown = message.empty() ? "error" : message;
    if (parser_state.input_pointer.empty())
        throw_formatted_error("A %s near end of expression.", shown);
    throw_formatted_error("A %s in expression, near `%s'.", shown, parser_state.input_pointer);
}

objc_lexer::objc_lexer() : input_(parser_state.input_pointer) {}

objc_lexer::~objc_lexer()
{
    parser_state.previous_token_start = {};
}

int objc_lexer::next_token(objc_semantic_value& value)
{
    for (;;) {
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
        if (parser_state.ends_expression_at(c))
            return 0;
        if (is_digit(c) || (c == '.' && is_digit(char_at(input_, 1)))) {
            return scan_number(value);
        } else if (c == '"') {
            return scan_string(value);
        } else if (c == '\'') {
            return scan_character(value);
        } else if (c == '@') {
            if (input_.starts_with("@\"")) {
                input_.remove_prefix(1);
                return scan_string(value) == STRING ? NSSTRING : ERROR;
            }
            if (input_.starts_with("@selector"))
                return scan_selector(value);
        } else if (is_alpha(c) || c == '_' || c == '$') {
            return scan_name(value);
        } else if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) > 126 || c == '#' ||
                   c == ';' || c == '\\' || c == '`') {
            throw_formatted_error("Invalid character '%c' in expression.", c);
        }
        input_.remove_prefix(1);
        return static_cast<unsigned char>(c);
    }
}

int objc_lexer::scan_number(objc_semantic_value& value)
{
    bool is_hex = input_radix > 10;
    std::size_t length = 0;
    if (input_.size() >= 2 && input_[0] == '0') {
        const char prefix = to_lower(input_[1]);
        if (prefix == 'x')
            is_hex = true, length = 2;
        else if (prefix == 't' || prefix == 'd')
            is_hex = false, length = 2;
    }
    bool has_point = false;
    bool has_exponent = false;
    for (;; ++length) {
        const char c = char_at(input_, length);
        if (!is_hex && !has_exponent && to_lower(c) == 'e')
            has_point = has_exponent = true;
        else if (!is_hex && c == '.' && !has_point)
            has_point = true;
        else if ((c == '+' || c == '-') && has_exponent && to_lower(input_[length - 1]) == 'e')
            continue;
        else if (!is_alnum(c) && c != '.')
            break;
    }
    const std::string_view text = input_.substr(0, length);
    if (has_point) {
        const auto floating = parse_c_float(parser_state.arch(), text);
        if (!floating)
            throw_formatted_error("Invalid number \"%s\".", text);
        value.number = {.type = floating->type, .floating = floating->number};
        input_.remove_prefix(length);
        return FLOAT;
    }
    // No binary constants here.
    const auto integer = text.size() >= 3 && text[0] == '0' && to_lower(text[1]) == 'b' ? std::nullopt
                                                                                         : parse_c_integer(text);
    if (!integer)
        throw_formatted_error("Invalid number \"%s\".", text);
    value.number = *integer;
    input_.remove_prefix(length);
    return INT;
}

int objc_lexer::scan_character(objc_semantic_value& value)
{
    std::string_view rest = input_.substr(1);
    if (rest.starts_with('\''))
        throw_formatted_error("Empty character constant.");
    std::optional<int> character;
    if (consume_prefix(rest, "\\"))
        character = parse_escape_sequence(parser_state.arch(), rest);
    else if (!rest.empty())
        character = static_cast<unsigned char>(take_front(rest, 1)[0]);
    if (character && consume_prefix(rest, "'")) {
        input_ = rest;
        value.number = {.type = arch_builtin_types(parser_state.arch()).builtin_char,
                        .integer = static_cast<signed char>(*character)};
        return INT;
    }

    // A quoted name, such as a file's.
    const std::size_t close = input_.find('\'', 1);
    const std::size_t inner = close == std::string_view::npos ? input_.size() - 1 : close - 1;
    if (inner < 3)
        throw_formatted_error("Invalid character constant.");
    if (close == std::string_view::npos)
        throw_formatted_error("Unmatched single quote.");
    const std::string_view name = input_.substr(1, inner);
    input_.remove_prefix(close + 1);
    return classify_name(name, value);
}

int objc_lexer::scan_string(objc_semantic_value& value)
{
    input_.remove_prefix(1);
    std::string text;
    while (!consume_prefix(input_, "\"")) {
        if (input_.empty())
            throw_formatted_error("Unterminated string in expression.");
        if (consume_prefix(input_, "\\"))
            append_escape(input_, text);
        else
            text += take_front(input_, 1);
    }
    value.literal = {c_string_narrow, keep(text)};
    return STRING;
}

int objc_lexer::scan_selector(objc_semantic_value& value)
{
    const std::size_t open = input_.find('(');
    if (open == std::string_view::npos)
        throw_formatted_error("Missing '(' in @selector(...)");
    const std::size_t close = input_.find(')', open);
    if (close == std::string_view::npos)
        throw_formatted_error("Missing ')' in @selector(...)");
    value.literal = {c_string_narrow, keep(input_.substr(open + 1, close - open - 1))};
    input_.remove_prefix(close + 1);
    return SELECTOR;
}

int objc_lexer::scan_name(objc_semantic_value& value)
{
    std::size_t length = count_while(input_, is_name_character);
    while (char_at(input_, length) == '<') {
        const std::size_t close = input_.find('>', length);
        length = close == std::string_view::npos ? length + 1 : close + 1;
        length += count_while(input_.substr(length), is_name_character);
    }
    const std::string_view text = input_.substr(0, length);
    if (text == "if")
        return 0;
    input_.remove_prefix(length);

    const bool is_cplus = parser_state.language()->la_number == language_number::cplus;
    if (const token_row* keyword = find_keyword(text, keywords, is_cplus))
        return keyword->code;
    if (text.starts_with('$')) {
        write_dollar_variable(text);
        value.name = {.text = text};
        return VARIABLE;
    }
    return classify_name(text, value);
}

int objc_lexer::classify_name(std::string_view text, objc_semantic_value& value)
{
    const block* scope = parser_state.context_block;
    const language_number language = parser_state.language()->la_number;
    const bool wants_this = language == language_number::cplus || language == language_number::objc;
    c_name& name = value.name;
    name = {.text = keep(text)};
    const block_symbol found = lookup_symbol_in_language(name.text, scope, VAR_DOMAIN, language,
                                                         wants_this ? fields_of_this::stop_at : fields_of_this::pass_over);
    name.symbol = found.sym;
    name.block = found.found_in;
    name.is_field_of_this = found.is_field_of_this;
    kivarch* arch = parser_state.arch();

    if (name.symbol && (name.symbol->aclass == LOC_BLOCK || lookup_symtab(name.text)))
        return BLOCKNAME;
    if (name.symbol && name.symbol->aclass == LOC_TYPEDEF) {
        name.type = name.symbol->type;
        // "A::B" is one type's name when it is a typedef.
        for (;;) {
            std::string_view rest = skip_blanks(input_);
            if (!consume_prefix(rest, "::"))
                break;
            rest = skip_blanks(rest);
            const std::size_t length = count_while(rest, is_name_character);
            if (length == 0)
                break;
            const std::string candidate = string_printf("%s::%s", name.text, rest.substr(0, length));
            const symbol* inner = lookup_symbol(candidate, scope, VAR_DOMAIN).sym;
            if (!inner || inner->aclass != LOC_TYPEDEF)
                break;
            name.text = keep(candidate);
            name.symbol = const_cast<symbol*>(inner);
            name.type = inner->type;
            input_ = rest.substr(length);
        }
        return TYPENAME;
    }
    if ((name.type = language_lookup_primitive_type(parser_state.language(), arch, name.text)))
        return TYPENAME;
    if (name.symbol)
        return NAME;
    if (const symtab* file = lookup_symtab(name.text)) {
        name.block = file->blockvector->static_block();
        return BLOCKNAME;
    }
    if (const core_addr class_object = lookup_objc_class(arch, name.text)) {
        const symbol* tag = lookup_struct_typedef(name.text, scope, true);
        name.type = tag ? tag->type : nullptr;
        value.class_name.address = class_object;
        return CLASSNAME;
    }
    const char first = to_lower(name.text[0]);
    if (input_radix > 10 && first >= 'a' && first < static_cast<char>('a' + input_radix - 10) &&
        parse_c_integer(name.text))
        return NAME_OR_INT;
    return NAME;
}

// The actions.

void objc_message_to_class(std::string_view class_name)
{
    const core_addr class_object = lookup_objc_class(parser_state.arch(), class_name);
    if (class_object == 0)
        throw_formatted_error("%s is not an ObjC Class", class_name);
    objc_message_to_class_object(class_object);
}

void objc_message_to_class_object(core_addr class_object)
{
    write_exp_long_constant(arch_builtin_types(parser_state.arch()).builtin_int, static_cast<longest>(class_object));
    start_msglist();
}

void objc_end_message()
{
    write_exp_elt_opcode(OP_OBJC_MSGCALL);
    end_msglist();
    write_exp_elt_opcode(OP_OBJC_MSGCALL);
}

void objc_name_as_integer(std::string_view digits)
{
    const c_number number = parse_c_integer(digits).value();
    write_exp_long_constant(number.type, number.integer);
}

void objc_selector(std::string_view name)
{
    write_group(OP_OBJC_SELECTOR, [&] { write_exp_string(name); });
}

void objc_size_of(type* measured)
{
    write_type_size(measured);
}

// A plain string is an array of characters, its terminator included.
void objc_char_array(std::string_view text)
{
    type* char_type = arch_builtin_types(parser_state.arch()).builtin_char;
    const auto write_char = [char_type](unsigned char c) { write_exp_long_constant(char_type, c); };
    for (const char c : text)
        write_char(static_cast<unsigned char>(c));
    write_char(0);
    write_group(OP_ARRAY, [&] {
        write_exp_elt_longcst(0);
        write_exp_elt_longcst(static_cast<longest>(text.size()));
    });
}

void objc_string_object(std::string_view text)
{
    write_group(OP_OBJC_NSSTRING, [&] { write_exp_string(text); });
}

const block* objc_block_of_name(const c_name& name)
{
    if (name.symbol && name.symbol->aclass == LOC_BLOCK)
        return name.symbol->function_block;
    if (name.symbol)
        if (const symtab* file = lookup_symtab(name.text))
            return file->blockvector->static_block();
    if (!name.symbol && name.block)
        return name.block;
    throw_formatted_error("No file or function \"%s\".", name.text);
}

type* objc_class_type(const objc_class_name& name)
{
    if (!name.name.type)
        throw_formatted_error("No symbol \"%s\" in current context.", name.name.text);
    return name.name.type;
}

} // namespace kiv
