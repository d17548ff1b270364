// The Go grammar's entry, its lexer and its actions.
#include "lang/go/lexer.h"

#include "common/errors.h"
#include "common/scope_guard.h"
#include "expr/builder.h"
#include "frame/frame_values.h"
#include "lang/c/c_language.h"
#include "lang/c/lexer.h"
#include "lang/go/go_language.h"
#include "lang/go/grammar.h"
#include "lang/grammar_actions.h"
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
#include "value/type_lookup.h"

namespace kiv {
namespace {

// Longest first. "&^" is no token: a &^ b is a & ^b.
constexpr token_row operator_tokens[] = {
    {">>=", ASSIGN_MODIFY, BINOP_RSH},
    {"<<=", ASSIGN_MODIFY, BINOP_LSH},
    {"...", DOTDOTDOT, OP_NULL},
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
    {"<-", LEFT_ARROW},
    {"&&", ANDAND},
    {"||", OROR},
    {"<<", LSH},
    {">>", RSH},
    {"==", EQUAL},
    {"!=", NOTEQUAL},
    {"<=", LEQ},
    {">=", GEQ},
};

// A word listed here gets its token code in word() and is not looked up as a symbol, since
// next_token() classifies NAME tokens alone. Other type names, such as int, are left to
// classify_name(), which asks the language's primitive types.
constexpr token_row keywords[] = {
    {"true", TRUE_KEYWORD, OP_NULL},       {"false", FALSE_KEYWORD, OP_NULL}, {"nil", NIL_KEYWORD, OP_NULL},
    {"const", CONST_KEYWORD, OP_NULL},     {"struct", STRUCT_KEYWORD, OP_NULL}, {"type", TYPE_KEYWORD, OP_NULL},
    {"interface", INTERFACE_KEYWORD, OP_NULL}, {"chan", CHAN_KEYWORD, OP_NULL}, {"byte", BYTE_KEYWORD, OP_NULL},
    {"len", LEN_KEYWORD, OP_NULL},         {"cap", CAP_KEYWORD, OP_NULL},     {"new", NEW_KEYWORD, OP_NULL},
    {"iota", IOTA_KEYWORD, OP_NULL},
};

// Digits count too, so scan_token() has to test for a number before it tests for a name. The '$'
// lets word() see names such as $x whole and set them apart.
constexpr bool is_name_character(char c)
{
    return is_alnum(c) || c == '_' || c == '$';
}

// A breakpoint's condition ends before "if", and before "thread N" however it is abbreviated.
bool begins_breakpoint_clause(std::string_view name, std::string_view rest)
{
    if (name == "if")
        return true;
    // Any prefix of "thread" will do, so "t 3" and "thr 3" both start a clause, while in "t + 3"
    // the character after the blanks is no digit and t stays an ordinary name.
    if (!std::string_view("thread").starts_with(name) || !is_blank(char_at(rest)))
        return false;
    return is_digit(char_at(skip_blanks(rest)));
}

// A symbol of that name in the structure domain that is a module's type.
bool is_package_name(std::string_view name)
{
    const symbol* found = lookup_symbol(name, parser_state.context_block, STRUCT_DOMAIN).sym;
    // The type code matters: a structure can have a name in the same domain, and "x.y" must then
    // remain a member access.
    return found && found->aclass == LOC_TYPEDEF && found->type->code() == TYPE_CODE_MODULE;
}

// Fills in what the name means as a variable.
bool look_up(go_name& name, const block* scope)
{
    // The results are stored even when no symbol is found, so is_field_of_this can be set beside a
    // null symbol; go_variable() tests for that pair.
    const block_symbol found =
        lookup_symbol_in_language(name.text, scope, VAR_DOMAIN, language_number::go, fields_of_this::stop_at);
    name.symbol = found.sym;
    name.block = found.found_in;
    name.is_field_of_this = found.is_field_of_this;
    return name.symbol != nullptr;
}

} // namespace

// Clears NUMBER first, so after ERROR its type is null and both values are zero.
int go_parse_number(std::string_view text, bool is_floating, go_number& number)
{
    number = {};
    if (!is_floating) {
        const auto integer = parse_c_integer(text);
        if (!integer)
            return ERROR;
        number = {.type = integer->type, .integer = integer->integer};
        return INT;
    }
    const auto floating = parse_c_float(parser_state.arch(), text);
    if (!floating)
        return ERROR;
    const builtin_type_set& c_types = arch_builtin_types(parser_state.arch());
    const go_builtin_type_set& go_types = go_builtin_types(parser_state.arch());
    number.floating = floating->number;
    // The C parser chooses among C's types, and the choice is carried over by comparing type
    // pointers: float becomes float32, double becomes float64, and any other type is passed on
    // unchanged.
    number.type = floating->type == c_types.builtin_float    ? go_types.builtin_float32
                  : floating->type == c_types.builtin_double ? go_types.builtin_float64
                                                             : floating->type;
    return FLOAT;
}

int go_parse()
{
    // The grammar's tracing follows the parser's debug setting for this parse alone; the old value
    // returns on every way out, a thrown error included.
    const scoped_restore tracing(go_grammar_debug, parser_debug);
    go_lexer lexer;
    return go_grammar_parse(lexer);
}

// The lexer.

go_lexer::go_lexer() : input_(parser_state.input_pointer) {}

go_lexer::~go_lexer()
{
    // Runs also when an error unwinds the parse, so the view of the last token's start does not
    // outlive the lexer.
    parser_state.previous_token_start = {};
}

std::vector<go_literal>* go_lexer::new_literal_list(const go_literal& first)
{
    // The deque keeps its elements in place when it grows at the end, so pointers handed out
    // earlier stay valid while further lists are added. The semantic value is a union and holds
    // only the pointer.
    return &literal_lists_.emplace_back(1, first);
}

int go_lexer::next_token(go_semantic_value& value)
{
    // Tokens read ahead go out first, exactly as scanned. In "a.b", where a is no package, b
    // therefore arrives as a NAME with its text alone and no lookup, which is all that go_member()
    // takes.
    if (!queue_.empty()) {
        const token queued = queue_.front();
        queue_.pop_front();
        value = queued.value;
        return queued.code;
    }
    token first = scan_token();
    if (first.code != NAME) {
        value = first.value;
        return first.code;
    }

    // "package.name" is one name, and "unsafe.Sizeof" a keyword.
    const token dot = scan_token();
    if (dot.code == '.') {
        const token inner = scan_token();
        if (inner.code == NAME) {
            const std::string_view package = first.value.name.text;
            const std::string_view name = inner.value.name.text;
            // Tested before any symbol lookup, so "unsafe" needs no symbol of its own in the
            // program.
            if (package == "unsafe") {
                if (name != "Sizeof")
                    throw_formatted_error("Unknown function in `unsafe' package: %s", name);
                value.name = {.text = name};
                return SIZEOF_KEYWORD;
            }
            if (is_package_name(package)) {
                const std::string_view joined = build_packaged_name(package, name);
                value.name = {.text = joined};
                // The outcome is not tested: with no symbol found, the NAME still carries the
                // joined text, and go_variable() goes on to try it as a minimal symbol.
                look_up(value.name, parser_state.context_block);
                return NAME;
            }
        }
        // The queue was empty on entry, so at most two tokens wait here; the dot must go in first
        // to come out in source order.
        queue_.push_back(dot);
        queue_.push_back(inner);
    } else {
        queue_.push_back(dot);
    }
    value = first.value;
    return classify_name(value.name);
}

std::string_view go_lexer::build_packaged_name(std::string_view package, std::string_view name)
{
    // The formatted string is a temporary, so the view has to point at a copy in the lexer's own
    // storage.
    return keep(string_printf("%s.%s", package, name));
}

// Tries the meanings in order: primitive type, symbol visible from the context block, symbol of
// the current package, and last a number in the input radix. An earlier match hides the later
// ones.
int go_lexer::classify_name(go_name& name)
{
    const std::string_view text = name.text;
    name = {.text = text};
    if ((name.type = language_lookup_primitive_type(parser_state.language(), parser_state.arch(), text)))
        return TYPENAME;
    const block* scope = parser_state.context_block;
    if (look_up(name, scope))
        return NAME;
    // Inside a function of package main, a plain "count" that was not found is tried again as
    // "main.count". If that fails too, NAME keeps its plain text.
    if (const auto package = go_block_package_name(scope)) {
        go_name joined{.text = build_packaged_name(*package, text)};
        if (look_up(joined, scope)) {
            name = joined;
            return NAME;
        }
    }
    const char first = to_lower(text[0]);
    go_number scratch;
    // With radix 16 the bound is 'a' + 6, or 'g', so names from a to f qualify, and the whole text
    // must also parse: "beef" becomes NAME_OR_INT. The parsed number is dropped here, and
    // go_name_as_integer() parses the text again.
    if (input_radix > 10 && first >= 'a' && first < static_cast<char>('a' + input_radix - 10) &&
        go_parse_number(text, false, scratch) == INT)
        return NAME_OR_INT;
    return NAME;
}

go_lexer::token go_lexer::scan_token()
{
    // Taken and cleared on every scan, so the flag describes only the token directly before this
    // one.
    const bool after_member_operator = std::exchange(after_member_operator_, false);
    take_while(input_, [](char c) { return is_blank(c) || c == '\n'; });
    // Set on each scan, including those made to look ahead, so it can be further on than the token
    // next_token() last returned.
    parser_state.previous_token_start = input_;

    token result;
    if (const token_row* row = consume_operator(input_, operator_tokens)) {
        result.code = row->code;
        result.value.opcode = row->opcode;
        return result;
    }
    if (input_.empty()) {
        const bool after_name = std::exchange(name_at_end_, false);
        // Both flags are spent by now, so COMPLETE is given once and the next scan at the end
        // returns 0, which lets the grammar finish.
        result.code = parser_state.completion_mode && (after_name || after_member_operator) ? COMPLETE : 0;
        return result;
    }

    const char c = input_[0];
    if (is_digit(c) || (c == '.' && is_digit(char_at(input_, 1))))
        return scan_number();
    if (c == '"' || c == '\'' || c == '`')
        return scan_literal();
    if (is_name_character(c))
        return scan_name();
    // Returns code 0 and leaves the character in the input for whoever reads on after the
    // expression.
    if (parser_state.ends_expression_at(c, expression_parser_state::brackets::parentheses_and_square))
        return result;
    if (c == '@') {
        std::string_view rest = skip_blanks(input_.substr(1));
        // Works on a copy of the input, so in "@entry2" nothing is consumed by the failed match
        // and the '@' goes out below as a token by itself.
        if (consume_prefix(rest, "entry") && !is_name_character(char_at(rest))) {
            input_ = rest;
            result.code = ENTRY;
            return result;
        }
    } else if (std::string_view("!%&*+-/:<=>?^{|}~.()[],").find(c) == std::string_view::npos) {
        throw_formatted_error("Invalid character '%c' in expression.", c);
    }
    input_.remove_prefix(1);
    result.code = c;
    after_member_operator_ = c == '.' && parser_state.completion_mode;
    return result;
}

go_lexer::token go_lexer::scan_number()
{
    // In hexadecimal an 'e' is a digit, not an exponent: "0x1e+2" stops at the plus and gives
    // 0x1e, while decimal "1e+2" is one floating token.
    const bool forced_hex = input_.size() >= 2 && input_[0] == '0' && to_lower(input_[1]) == 'x';
    const bool is_hex = forced_hex || input_radix > 10;
    bool has_point = false;
    bool has_exponent = false;
    std::size_t length = 0;
    for (;; ++length) {
        const char c = char_at(input_, length);
        if (!is_hex && !has_exponent && to_lower(c) == 'e')
            has_point = has_exponent = true;
        else if (c == '.' && !has_point)
            has_point = true;
        else if ((c == '+' || c == '-') && has_exponent && to_lower(input_[length - 1]) == 'e')
            continue;
        else if (!is_alnum(c))
            break;
    }
    // The run of letters and digits is judged whole, so a bad tail makes the number invalid
    // instead of starting a new name.
    const std::string_view text = input_.substr(0, length);
    token result;
    result.code = go_parse_number(text, has_point, result.value.number);
    if (result.code == ERROR)
        throw_formatted_error("Invalid number \"%s\".", text);
    input_.remove_prefix(length);
    return result;
}

// Back quotes are taken as double quotes are, escapes included.
go_lexer::token go_lexer::scan_literal()
{
    const char quote = input_[0];
    input_.remove_prefix(1);
    std::string text;
    int count = 0;
    while (!consume_prefix(input_, std::string_view(&quote, 1))) {
        if (input_.empty())
            throw_formatted_error("%s", quote == '"' ? "Unterminated string in expression." : "Unmatched single quote.");
        if (consume_prefix(input_, "\\")) {
            count += c_parse_escape(input_, &text);
        } else {
            text += take_front(input_, 1);
            ++count;
        }
    }
    token result;
    if (quote != '\'') {
        result.code = STRING;
        // The text is a local string, so the token must refer to a kept copy.
        result.value.literal = {c_string_narrow, keep(text)};
        return result;
    }
    if (count == 0)
        throw_formatted_error("Empty character constant.");
    if (count == 2)
        throw_formatted_error("Invalid character constant.");
    // Single quotes also enclose names: 'main.f' has six characters and becomes a NAME with that
    // text, dot included. Keywords and '$' names are recognised within quotes as well.
    if (count > 2)
        return word(keep(text));
    result.code = CHAR;
    result.value.literal = {c_string_narrow | c_string_character_flag, keep(text)};
    return result;
}

go_lexer::token go_lexer::scan_name()
{
    const std::size_t length = count_while(input_, is_name_character);
    const std::string_view text = input_.substr(0, length);
    // The empty token ends the expression, and the clause's word stays unread in the input.
    if (begins_breakpoint_clause(text, input_.substr(length)))
        return {};
    input_.remove_prefix(length);
    return word(text);
}

go_lexer::token go_lexer::word(std::string_view text)
{
    token result;
    if (const token_row* keyword = find_keyword(text, keywords)) {
        result.code = keyword->code;
        result.value.opcode = keyword->opcode;
        return result;
    }
    result.value.name = {.text = text};
    if (text.starts_with('$')) {
        result.code = DOLLAR_VARIABLE;
        return result;
    }
    // Relies on the caller having already consumed the word; a blank after the name is enough to
    // clear the flag.
    name_at_end_ = parser_state.completion_mode && input_.empty();
    result.code = NAME;
    return result;
}

// The actions.

void go_name_as_integer(std::string_view digits)
{
    go_number number;
    // The result needs no test when the text comes from a NAME_OR_INT token, since classify_name()
    // issues one only after the same parse gave INT.
    go_parse_number(digits, false, number);
    write_exp_long_constant(number.type, number.integer);
}

void go_floating(type* float_type, double number)
{
    write_group(OP_DOUBLE, [&] {
        write_exp_elt_type(float_type);
        write_exp_elt_dblcst(number);
    });
}

void go_boolean(bool truth)
{
    write_group(OP_BOOL, [&] { write_exp_elt_longcst(truth); });
}

void go_string(std::span<const go_literal> pieces)
{
    std::vector<std::string> texts;
    for (const go_literal& piece : pieces)
        texts.emplace_back(piece.text);
    // The first piece sets the kind for all. The pieces stay separate because their numeric
    // escapes are still spelled out: joined, "\1" and "2" would read as "\12".
    write_exp_string_vector(pieces.empty() ? c_string_narrow : pieces.front().kind, texts);
}

void go_size_of(type* measured)
{
    write_type_size(measured);
}

void go_typed_operator(exp_opcode op, type* operand_type)
{
    write_group(op, [&] { write_exp_elt_type(operand_type); });
}

void go_modifying_assignment(exp_opcode op)
{
    // OP is the plain operator that the token table pairs with the assignment: "+=" brings
    // BINOP_ADD.
    write_group(BINOP_ASSIGN_MODIFY, [&] { write_exp_elt_opcode(op); });
}

void go_member(std::string_view name)
{
    write_group(STRUCTOP_STRUCT, [&] { write_exp_string(name); });
}

void go_call(int argument_count)
{
    write_group(OP_FUNCALL, [&] { write_exp_elt_longcst(argument_count); });
}

void go_variable(const go_name& name)
{
    if (name.symbol) {
        // Only symbols whose value depends on a frame, such as locals, tie the expression to their
        // block.
        if (symbol_read_needs_frame(name.symbol))
            note_innermost_block(name.block);
        write_group(OP_VAR_VALUE, [&] {
            write_exp_elt_block(nullptr);
            write_exp_elt_sym(name.symbol);
        });
        return;
    }
    if (name.is_field_of_this)
        KIV_INTERNAL_ERROR("go with `this' field");
    // Reached when no full symbol was found; the linker-level name may still match, and only after
    // that is the name reported as unknown.
    if (minimal_symbol* found = lookup_minimal_symbol(name.text))
        return write_exp_msymbol(found);
    require_symbols();
    throw_formatted_error("No symbol \"%s\" in current context.", name.text);
}

void go_entry_value(const go_name& name)
{
    // The null test comes first because the other two read through the symbol. An argument that
    // can be read without a frame is refused as well.
    if (!name.symbol || !name.symbol->is_argument || !symbol_read_needs_frame(name.symbol))
        throw_formatted_error("@entry can be used only for function parameters, not for \"%s\"", name.text);
    write_group(OP_VAR_ENTRY_VALUE, [&] { write_exp_elt_sym(name.symbol); });
}

} // namespace kiv
