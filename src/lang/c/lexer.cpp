// Three layers make the C grammar's tokens: the scanner cuts the text up, names are then classified by looking them
// up, and in C++ a qualified name that can be resolved is joined into a single token.
#include "lang/c/lexer.h"

#include "arch/kivarch.h"
#include "common/errors.h"
#include "expr/builder.h"
#include "lang/c/c_language.h"
#include "lang/c/grammar.h"
#include "lang/c/number_text.h"
#include "lang/cxx/lookup.h"
#include "lang/cxx/names.h"
#include "lang/token_table.h"
#include "symtab/lookup.h"
#include "symtab/macro_expansion.h"
#include "symtab/macro_scope.h"
#include "symtab/minimal_symbol.h"
#include "symtab/source_position.h"
#include "symtab/symtab.h"
#include "utility/text.h"
#include "value/builtin_types.h"
#include "value/decimal_float.h"
#include "value/members.h"
#include "value/print_settings.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <utility>

namespace kiv {
namespace {

// Longest first.
constexpr token_row operator_tokens[] = {
    {">>=", ASSIGN_MODIFY, BINOP_RSH},
    {"<<=", ASSIGN_MODIFY, BINOP_LSH},
    cplus_token("->*", ARROW_STAR),
    {"...", DOTDOTDOT},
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
    cplus_token(".*", DOT_STAR),
};

// "char", "float" and "void" are not here: they are the names of primitive types.
constexpr token_row keywords[] = {
    {"unsigned", UNSIGNED},
    {"volatile", VOLATILE_KEYWORD},
    {"struct", STRUCT},
    {"signed", SIGNED_KEYWORD},
    {"sizeof", SIZEOF},
    {"double", DOUBLE_KEYWORD},
    {"union", UNION},
    {"short", SHORT},
    {"const", CONST_KEYWORD},
    {"enum", ENUM},
    {"long", LONG},
    {"int", INT_KEYWORD},
    cplus_token("template", TEMPLATE),
    cplus_token("class", CLASS),
    cplus_token("false", FALSEKEYWORD),
    cplus_token("true", TRUEKEYWORD),
    cplus_token("new", NEW),
    cplus_token("delete", DELETE),
    cplus_token("operator", OPERATOR),
    cplus_token("and", ANDAND),
    cplus_token("and_eq", ASSIGN_MODIFY, BINOP_BITWISE_AND),
    cplus_token("bitand", '&'),
    cplus_token("bitor", '|'),
    cplus_token("compl", '~'),
    cplus_token("not", '!'),
    cplus_token("not_eq", NOTEQUAL),
    cplus_token("or", OROR),
    cplus_token("or_eq", ASSIGN_MODIFY, BINOP_BITWISE_IOR),
    cplus_token("xor", '^'),
    cplus_token("xor_eq", ASSIGN_MODIFY, BINOP_BITWISE_XOR),
    cplus_token("const_cast", CONST_CAST),
    cplus_token("dynamic_cast", DYNAMIC_CAST),
    cplus_token("static_cast", STATIC_CAST),
    cplus_token("reinterpret_cast", REINTERPRET_CAST),
    cplus_token("noexcept", NOEXCEPT),
};

constexpr bool is_name_character(int c)
{
    return is_alnum(c) || c == '_' || c == '$';
}

constexpr bool is_quote(char c)
{
    return c == '"' || c == '\'';
}

bool parsing_cplus()
{
    return parser_state.language()->la_number == language_number::cplus;
}

macro_position macro_scope_of_parse()
{
    if (!parser_state.context_block)
        return default_macro_position();
    return position_for_sal(find_pc_line(parser_state.context_pc, false)).value_or(user_macro_position());
}

// A breakpoint's condition ends before "if", and before "thread N" or "task N" however they are abbreviated.
bool begins_breakpoint_clause(std::string_view name, std::string_view rest)
{
    const bool names_thread =
        std::string_view("thread").starts_with(name) || std::string_view("task").starts_with(name);
    return name == "if" || (names_thread && is_blank(char_at(rest)) && is_digit(char_at(skip_blanks(rest))));
}

// Numbers.

unsigned take_integer_base(std::string_view& text)
{
    if (!text.starts_with('0') || text.size() < 2)
        return input_radix;
    const char prefix = to_lower(text[1]);
    const unsigned base = prefix == 'x' ? 16 : prefix == 'b' ? 2 : prefix == 't' || prefix == 'd' ? 10 : 8;
    if (base == 8)
        return base;
    // Alone, "0b" and "0d" are numbers of a radix that has those digits.
    if (text.size() < 3)
        return input_radix;
    text.remove_prefix(2);
    return base;
}

// The first of int, long and long long that the suffix allows and the number fits in; unsigned if it needs the top bit.
type* integer_literal_type(ulongest number, std::ptrdiff_t long_count, bool is_unsigned)
{
    const builtin_type_set& types = arch_builtin_types(parser_state.arch());
    const std::pair<type*, type*> choices[] = {{types.builtin_int, types.builtin_unsigned_int},
                                               {types.builtin_long, types.builtin_unsigned_long},
                                               {types.builtin_long_long, types.builtin_unsigned_long_long}};
    for (std::ptrdiff_t rank = std::min<std::ptrdiff_t>(long_count, 2);; ++rank) {
        const auto [signed_type, unsigned_type] = choices[rank];
        const ulongest from_top_bit = number >> (std::min(8 * signed_type->length, 64u) - 1);
        if (from_top_bit <= 1 || rank == 2)
            return is_unsigned || from_top_bit != 0 ? unsigned_type : signed_type;
    }
}

type* decimal_type_of_suffix(std::string_view text)
{
    const builtin_type_set& types = arch_builtin_types(parser_state.arch());
    return text.ends_with("df")   ? types.builtin_decimal32
           : text.ends_with("dd") ? types.builtin_decimal64
           : text.ends_with("dl") ? types.builtin_decimal128
                                  : nullptr;
}

// Returns INT, FLOAT, DECFLOAT or ERROR.
int c_parse_number(c_number_text literal, c_number& number)
{
    if (!literal.is_floating) {
        const auto integer = parse_c_integer(literal.text);
        number = integer.value_or(c_number{});
        return integer ? INT : ERROR;
    }
    if (type* decimal_type = decimal_type_of_suffix(literal.text)) {
        number = {.type = decimal_type};
        decimal_from_text(
            {std::span(number.decimal).first(decimal_type->length), kivarch_byte_order(parser_state.arch())},
            literal.text.substr(0, literal.text.size() - 2));
        return DECFLOAT;
    }
    const auto floating = parse_c_float(parser_state.arch(), literal.text);
    if (floating)
        number = {.type = floating->type, .floating = floating->number};
    return floating ? FLOAT : ERROR;
}

// Classifying names.

// Inside a method, the name of its class or of a base class is also the name of that class's constructors, which
// are members of "this"; but in an expression such as sizeof(Base) or Base::member the name means the class.
type* class_behind_constructor(std::string_view text, const block* scope)
{
    const symbol* this_symbol = lookup_language_this(parser_state.language(), scope).sym;
    if (!this_symbol)
        return nullptr;
    type* object = check_typedef(this_symbol->type);
    if (object->code() == TYPE_CODE_PTR || object->code() == TYPE_CODE_REF)
        object = object->target_type();
    if (lookup_struct_elt_type(object, text, true))
        return nullptr; // a data member of that name hides the class
    const symbol* tag = lookup_symbol_in_language(text, scope, STRUCT_DOMAIN, parser_state.language()->la_number).sym;
    if (!tag || tag->aclass != LOC_TYPEDEF || !check_typedef(tag->type)->is_struct_or_union() ||
        !check_field(tag->type, text))
        return nullptr;
    return tag->type;
}

int c_classify_name(c_name& name, const block* scope)
{
    name = look_up_c_name(name.text, scope);
    if (name.is_field_of_this) {
        if (!(name.type = class_behind_constructor(name.text, scope)))
            return NAME;
        name.is_field_of_this = false;
        return TYPENAME;
    }
    if (name.symbol && name.symbol->aclass == LOC_BLOCK)
        return BLOCKNAME;
    if (name.symbol && name.symbol->aclass == LOC_TYPEDEF) {
        name.type = name.symbol->type;
        return TYPENAME;
    }
    if ((name.type = language_lookup_primitive_type(parser_state.language(), parser_state.arch(), name.text)))
        return TYPENAME;
    if (name.symbol)
        return NAME;

    if (const symtab* file = lookup_symtab(name.text)) {
        name.block = file->blockvector->static_block();
        return FILENAME;
    }
    if (is_alpha(name.text[0]) && parse_c_integer(name.text))
        return NAME_OR_INT;
    return parsing_cplus() && !lookup_minimal_symbol(name.text) ? UNKNOWN_CPP_NAME : NAME;
}

// TYPENAME or NAME for a type or variable within the class or namespace; ERROR for anything else.
int classify_inner_name(c_name& name, type* outer, const block* scope)
{
    const type* resolved = check_typedef(outer);
    if (!resolved->is_struct_or_union() && resolved->code() != TYPE_CODE_NAMESPACE)
        return ERROR;
    const block_symbol found = cp_lookup_nested_symbol(outer, name.text, scope);
    symbol* member = found.sym;
    if (!member || member->aclass == LOC_BLOCK || member->aclass == LOC_LABEL)
        return ERROR;
    name = {.text = name.text, .symbol = member, .type = member->type, .block = found.found_in};
    return member->aclass == LOC_TYPEDEF ? TYPENAME : NAME;
}

bool names_variable(std::string_view text)
{
    if (text.starts_with('$'))
        return true;
    const c_name name = look_up_c_name(text, parser_state.context_block);
    return name.is_field_of_this ||
           (name.symbol && name.symbol->aclass != LOC_TYPEDEF && name.symbol->aclass != LOC_BLOCK);
}

} // namespace

std::optional<c_number> parse_c_integer(std::string_view text)
{
    const unsigned base = take_integer_base(text);
    const std::string lowered = lower_cased(text);
    std::string_view suffix = lowered;
    const std::string_view digits =
        take_while(suffix, [base](char c) { return is_hex_digit(c) && static_cast<unsigned>(digit_value(c)) < base; });
    if (digits.empty() || suffix.find_first_not_of("lu") != std::string_view::npos)
        return std::nullopt;

    ulongest number = 0;
    for (const char digit : digits)
        if (__builtin_mul_overflow(number, base, &number) ||
            __builtin_add_overflow(number, digit_value(digit), &number))
            throw_formatted_error("Numeric constant too large.");
    const auto long_count = std::ranges::count(suffix, 'l');
    return c_number{.type = integer_literal_type(number, long_count, long_count != std::ssize(suffix)),
                    .integer = static_cast<longest>(number)};
}

c_name look_up_c_name(std::string_view text, const block* scope)
{
    const block_symbol found =
        lookup_symbol_in_language(text, scope, VAR_DOMAIN, parser_state.language()->la_number,
                                  parsing_cplus() ? fields_of_this::stop_at : fields_of_this::pass_over);
    return {.text = text, .symbol = found.sym, .block = found.found_in, .is_field_of_this = found.is_field_of_this};
}

bool c_parse_escape(std::string_view& text, std::string* output)
{
    constexpr std::string_view control_letters = "abefnrtv";
    constexpr std::string_view control_characters = "\a\b\033\f\n\r\t\v";
    if (text.empty() || consume_prefix(text, "\n"))
        return false;

    const char letter = text[0];
    std::size_t length = 1;
    if (is_octal_digit(letter)) {
        length = count_while(text.substr(0, 3), is_octal_digit);
    } else if (letter == 'x' || letter == 'u' || letter == 'U') {
        length += count_while(text.substr(1, letter == 'u' ? 4 : letter == 'U' ? 8 : text.size()), is_hex_digit);
        if (length == 1)
            throw_formatted_error("\\%c escape without a following hex digit", letter);
    }
    const std::string_view escape = take_front(text, length);
    if (!output)
        return true;

    if (const std::size_t control = control_letters.find(letter); control != std::string_view::npos)
        *output += control_characters[control];
    else if (length > 1 || is_octal_digit(letter) || letter == '\\')
        output->append("\\").append(escape);
    else
        *output += letter;
    return true;
}

c_lexer::c_lexer()
    : input_(parser_state.input_pointer), is_cplus_(parsing_cplus()), macro_scope_(macro_scope_of_parse())
{}

// Nothing may be left pointing into an expansion.
c_lexer::~c_lexer()
{
    input_ = text_after_macro_.value_or(input_);
    parser_state.previous_token_start = {};
}

int c_lexer::next_token(c_semantic_value& value)
{
    const token next = classified_token();
    value = next.value;
    return last_returned_ = next.code;
}

c_lexer::token c_lexer::classified_token()
{
    if (!queue_.empty()) {
        const token queued = queue_.front();
        queue_.pop_front();
        return queued;
    }
    token next = scan_token();
    if (next.code == NAME)
        next.code = c_classify_name(next.value.name, parser_state.context_block);
    if (next.code == BLOCKNAME && is_cplus_)
        next = type_defined_in_function(next.value.name.text).value_or(next);
    else if (next.code == OPERATOR && is_cplus_ && last_returned_ != COLONCOLON)
        next = type_defined_in_operator({}).value_or(next); // a free operator's: "operator+(A, B)::Local"

    // After the name of a function or a file, "::" selects from that block and does not begin a global name.
    const bool after_name = last_returned_ == BLOCKNAME || last_returned_ == FILENAME || last_returned_ == NAME ||
                            last_returned_ == UNKNOWN_CPP_NAME;
    const bool begins_global_name = next.code == COLONCOLON && !after_name;
    return is_cplus_ && (next.code == TYPENAME || begins_global_name) ? join_qualified_name(next) : next;
}

// Follows "A::B::c" for as long as its names resolve, and queues what was scanned beyond that.
c_lexer::token c_lexer::join_qualified_name(token joined)
{
    while (joined.code != NAME) {
        const bool is_global = joined.code == COLONCOLON;
        if (!is_global) {
            queue_.push_back(scan_token());
            if (queue_.back().code != COLONCOLON)
                break;
        }
        token inner = queue_.emplace_back(scan_token());
        if ((inner.code == OPERATOR || inner.code == '~') && joined.code == TYPENAME)
            if (std::optional<token> local = inner.code == OPERATOR
                                                  ? type_defined_in_operator(joined.value.name.text)
                                                  : type_defined_in_destructor(joined.value.name.text)) {
                joined = *local;
                queue_.clear();
                continue;
            }
        if (inner.code != NAME)
            break;
        c_name& name = inner.value.name;
        inner.code = is_global ? c_classify_name(name, nullptr)
                               : classify_inner_name(name, joined.value.name.type, parser_state.context_block);
        const std::string_view text =
            is_global ? name.text : keep(string_printf("%s::%s", joined.value.name.text, name.text));
        if (inner.code == TYPENAME || inner.code == NAME) {
            name.text = text;
        } else if (std::optional<token> whole = type_defined_in_function(text)) {
            inner = *whole;
        } else if ((whole = whole_name(text))) {
            inner = *whole;
        } else if ((whole = name_within_undefined_class(text))) {
            inner = *whole;
        } else {
            break;
        }
        joined = inner;
        queue_.clear();
    }
    return joined;
}

// What the scope's lookup of the last name missed may be found as the name is found whole, quoted: a class nested in
// one that a function defines, "f(int)::Local::Inner", is the function's.
std::optional<c_lexer::token> c_lexer::whole_name(std::string_view text)
{
    token whole{NAME};
    whole.value.name = {.text = text};
    whole.code = c_classify_name(whole.value.name, parser_state.context_block);
    if (!whole.value.name.symbol || (whole.code != TYPENAME && whole.code != NAME))
        return std::nullopt;
    return whole;
}

// A class that the program only declares is no type, but what is declared in it may be: "std::ios_base" is none, and
// "std::ios_base::fmtflags" one name. The names that follow SCOPE are joined to it for as long as they find nothing;
// what they scan stays queued when they never do.
std::optional<c_lexer::token> c_lexer::name_within_undefined_class(std::string_view scope)
{
    std::string joined(scope);
    for (;;) {
        if (queue_.emplace_back(scan_token()).code != COLONCOLON)
            return std::nullopt;
        token inner = queue_.emplace_back(scan_token());
        if (inner.code != NAME)
            return std::nullopt;
        joined.append("::").append(inner.value.name.text);
        inner.value.name = {.text = keep(joined)};
        inner.code = c_classify_name(inner.value.name, parser_state.context_block);
        if (inner.value.name.symbol && (inner.code == TYPENAME || inner.code == NAME))
            return inner;
    }
}

// After "SCOPE::operator", or "operator" alone, the name of an operator function and a type that it defines:
// "A::operator B<int>() const::Local", "A::operator()(int)::Local". The name of a conversion runs to the parameter
// list, the brackets of its type and all, and that of another operator is its symbol. Nothing is taken when they
// name no type.
std::optional<c_lexer::token> c_lexer::type_defined_in_operator(std::string_view scope)
{
    const std::string_view after_keyword = input_;
    const std::string_view symbol = skip_blanks(after_keyword);
    std::size_t length = after_keyword.size() - symbol.size();
    if (symbol.starts_with("()") || symbol.starts_with("[]")) {
        length += 2;
    } else if (is_name_character(char_at(symbol)) && !is_digit(char_at(symbol))) {
        for (int depth = 0; length < after_keyword.size() && (depth > 0 || after_keyword[length] != '('); ++length) {
            depth += after_keyword[length] == '<' || after_keyword[length] == '(';
            depth -= after_keyword[length] == '>' || after_keyword[length] == ')';
        }
    } else {
        length += count_while(symbol, [](char c) { return c != '(' && !is_blank(c) && !is_name_character(c); });
    }
    if (length == after_keyword.size() - symbol.size() || length >= after_keyword.size())
        return std::nullopt;

    std::string function = scope.empty() ? std::string("operator") : std::string(scope).append("::operator");
    function.append(after_keyword.substr(0, length));
    while (function.ends_with(' '))
        function.pop_back();
    input_ = after_keyword.substr(length);
    if (std::optional<token> local = type_defined_in_function(function))
        return local;
    input_ = after_keyword;
    return std::nullopt;
}

// After "SCOPE::~", the name of a destructor and a type that it defines: "A::~A()::Local". Nothing is taken when they
// name no type.
std::optional<c_lexer::token> c_lexer::type_defined_in_destructor(std::string_view scope)
{
    const std::string_view after_tilde = input_;
    const std::string_view name = skip_blanks(after_tilde);
    const std::size_t length = count_while(name, is_name_character);
    if (length == 0 || is_digit(name[0]))
        return std::nullopt;
    const std::string function = std::string(scope).append("::~").append(name.substr(0, length));
    input_ = name.substr(length);
    if (std::optional<token> local = type_defined_in_function(function))
        return local;
    input_ = after_tilde;
    return std::nullopt;
}

// After the name of a function, its ABI tags, its parameter list, the qualifiers of a method, "::" and a name are one
// name, that of a type that the function defines: "f(int)::Local", as the names of its methods spell it; the list is
// left out for main and a function of C linkage, "main::Local". Nothing is taken when they name no type.
std::optional<c_lexer::token> c_lexer::type_defined_in_function(std::string_view function)
{
    std::string_view rest = skip_blanks(input_);
    while (rest.starts_with("[abi:") && rest.find(']') != std::string_view::npos)
        rest.remove_prefix(rest.find(']') + 1);
    if (!rest.starts_with('(') && !rest.starts_with("::"))
        return std::nullopt;
    for (int depth = 0; depth > 0 || rest.starts_with('(');) {
        depth += rest[0] == '(';
        depth -= rest[0] == ')';
        rest.remove_prefix(1);
        if (depth == 0 || rest.empty())
            break;
    }
    for (bool qualified = true; qualified;) {
        rest = skip_blanks(rest);
        qualified = false;
        for (const std::string_view qualifier : {"const", "volatile", "&&", "&"})
            if (rest.starts_with(qualifier) &&
                !(is_alpha(qualifier[0]) && is_name_character(char_at(rest, qualifier.size())))) {
                rest.remove_prefix(qualifier.size());
                qualified = true;
            }
    }
    rest = skip_blanks(rest);
    if (!consume_prefix(rest, "::"))
        return std::nullopt;
    rest = skip_blanks(rest);
    const std::size_t entity = count_while(rest, is_name_character);
    if (entity == 0 || is_digit(rest[0]))
        return std::nullopt;
    const std::size_t length = input_.size() - rest.size() + entity;

    token local{TYPENAME};
    local.value.name = {.text = keep(std::string(function).append(input_.substr(0, length)))};
    if (c_classify_name(local.value.name, parser_state.context_block) != TYPENAME)
        return std::nullopt;
    input_.remove_prefix(length);
    return local;
}

c_lexer::token c_lexer::scan_token()
{
    const bool after_member_operator = last_scanned_ == '.' || last_scanned_ == ARROW;
    skip_to_token();
    parser_state.previous_token_start = input_;

    token next;
    const char c = char_at(input_);
    if (input_.empty()) {
        next.code = end_of_input(after_member_operator);
    } else if (is_digit(c) || (c == '.' && is_digit(char_at(input_, 1)))) {
        const c_number_text literal = take_c_number(input_, input_radix);
        if ((next.code = c_parse_number(literal, next.value.number)) == ERROR)
            throw_formatted_error("Invalid number \"%s\".", literal.text);
    } else if (is_quote(c) || ((c == 'L' || c == 'u' || c == 'U') && is_quote(char_at(input_, 1)))) {
        next = scan_literal();
    } else {
        next = is_name_character(c) || anonymous_scopes_length(input_) ? scan_identifier() : scan_operator();
    }
    last_scanned_ = next.code;
    return next;
}

// Passes over white space, into the expansion of a macro, and out of one that is used up.
void c_lexer::skip_to_token()
{
    const auto find_macro = [this](std::string_view name) { return lookup_user_then_scope(name, macro_scope_); };
    for (;;) {
        take_while(input_, [](char c) { return is_blank(c) || c == '\n'; });
        if (in_expansion()) {
            if (!input_.empty())
                return;
            input_ = *std::exchange(text_after_macro_, std::nullopt);
        } else if (const auto expansion = macro_expand_first_token(input_, find_macro)) {
            text_after_macro_ = std::exchange(input_, keep(*expansion));
        } else {
            return;
        }
    }
}

int c_lexer::end_of_input(bool after_member_operator)
{
    const bool after_name = std::exchange(name_at_end_, false);
    return parser_state.completion_mode && (after_name || after_member_operator) ? COMPLETE : 0;
}

c_lexer::token c_lexer::scan_operator()
{
    token result{};
    if (const token_row* row = consume_operator(input_, operator_tokens, is_cplus_)) {
        result.code = row->code;
        result.value.opcode = row->opcode;
        return result;
    }

    const char c = input_[0];
    if (std::string_view("!%&*+-/:<=>?^{|}~()[],.@").find(c) == std::string_view::npos)
        throw_formatted_error("Invalid character '%c' in expression.", c);
    // A bracket or comma that belongs to the text around the expression ends it, and is left in the input; a comma
    // that the expansion of a macro brought never does.
    if (!(c == ',' && in_expansion()) &&
        parser_state.ends_expression_at(c, expression_parser_state::brackets::parentheses_and_square))
        return result;
    input_.remove_prefix(1);
    result.code = c;

    if (std::string_view rest = skip_blanks(input_);
        c == '@' && take_while(rest, [](char letter) { return is_alnum(letter) || letter == '_'; }) == "entry") {
        input_ = rest;
        result.code = ENTRY;
    }
    return result;
}

c_lexer::token c_lexer::scan_literal()
{
    const int kind = consume_prefix(input_, "L")   ? c_string_wide
                     : consume_prefix(input_, "u") ? c_string_16
                     : consume_prefix(input_, "U") ? c_string_32
                                                   : c_string_narrow;
    const std::string_view quote = take_front(input_, 1);
    const bool is_string = quote == "\"";
    std::string text;
    int count = 0;
    while (!consume_prefix(input_, quote)) {
        if (input_.empty())
            throw_formatted_error("%s", is_string ? "Unterminated string in expression." : "Unmatched single quote.");
        if (consume_prefix(input_, "\\")) {
            count += c_parse_escape(input_, &text);
        } else {
            text += take_front(input_, 1);
            ++count;
        }
    }

    if (!is_string && count == 0)
        throw_formatted_error("Empty character constant.");
    // Single quotes also make a name of any text, such as a file's.
    if (!is_string && count > 2 && kind == c_string_narrow)
        return word(keep(text));
    if (!is_string && count > 1)
        throw_formatted_error("Invalid character constant.");
    token result{is_string ? STRING : CHAR};
    result.value.literal = {is_string ? kind : kind | c_string_character_flag, keep(text)};
    return result;
}

// The length of the scopes "(anonymous namespace)::" with which TEXT begins, in C++.
std::size_t c_lexer::anonymous_scopes_length(std::string_view text) const
{
    std::size_t length = 0;
    while (is_cplus_ && text.substr(length).starts_with(cp_anonymous_namespace) &&
           text.substr(length + cp_anonymous_namespace.size()).starts_with("::"))
        length += cp_anonymous_namespace.size() + 2;
    return length;
}

// A name includes its template arguments, and in C++ the anonymous namespaces that it is in. After a keyword or a
// variable, "<" can only be an operator.
std::size_t c_lexer::identifier_length() const
{
    const std::size_t scopes = anonymous_scopes_length(input_);
    const std::size_t length = scopes + count_while(input_.substr(scopes), is_name_character);
    if (length == scopes)
        return 0;
    const std::string_view name = input_.substr(0, length);
    const auto arguments =
        char_at(input_, length) == '<' ? template_argument_list_end(input_.substr(length)) : std::nullopt;
    if (!arguments || find_keyword(name, keywords, true))
        return length;
    const bool is_member = last_scanned_ == '.' || last_scanned_ == ARROW || last_scanned_ == COLONCOLON;
    const bool is_variable = is_member ? !is_cplus_ : names_variable(name);
    return is_variable ? length : length + *arguments;
}

namespace {

// The type of nullptr is named by this spelling, which names no other: it is one name.
std::optional<std::size_t> nullptr_type_length(std::string_view text)
{
    std::string_view rest = text;
    for (const std::string_view word : {"decltype", "(", "nullptr", ")"}) {
        rest = skip_blanks(rest);
        if (!consume_prefix(rest, word) || (word.size() > 1 && is_name_character(char_at(rest))))
            return std::nullopt;
    }
    return text.size() - rest.size();
}

} // namespace

c_lexer::token c_lexer::scan_identifier()
{
    if (const std::optional<std::size_t> length = is_cplus_ ? nullptr_type_length(input_) : std::nullopt) {
        input_.remove_prefix(*length);
        return word(cp_nullptr_type_name);
    }
    const std::size_t length = identifier_length();
    if (length == 0)
        return scan_operator(); // "(anonymous namespace)::" that no name follows
    if (!in_expansion() && begins_breakpoint_clause(input_.substr(0, length), input_.substr(length)))
        return {};
    return word(take_front(input_, length));
}

c_lexer::token c_lexer::word(std::string_view text)
{
    token result;
    if (const token_row* keyword = find_keyword(text, keywords, is_cplus_)) {
        result.code = keyword->code;
        result.value.opcode = keyword->opcode;
    } else {
        result.code = text.starts_with('$') ? VARIABLE : NAME;
        result.value.name = {.text = text};
        name_at_end_ = result.code == NAME && input_.empty() && !in_expansion();
    }
    return result;
}

} // namespace kiv
