// The arguments of SystemTap probes: each an optional size prefix and an operand in the assembler's syntax, which the
// architecture describes by its prefixes and suffixes. They become expressions of the debugger.
#include "arch/kivarch.h"
#include "arch/user_registers.h"
#include "cli/complaints.h"
#include "common/errors.h"
#include "common/scope_guard.h"
#include "common/stack_guard.h"
#include "expr/builder.h"
#include "lang/language.h"
#include "symread/stap_probe.h"
#include "ui/output.h"
#include "utility/ascii.h"
#include "utility/text.h"
#include "value/builtin_types.h"
#include "value/type_builders.h"

#include <charconv>

namespace kiv {

// Splits a probe's argument text at the spaces outside parentheses and turns each piece into a
// typed expression. stap_parse_argument_text takes the size prefix off, picks a type from it and
// hands the rest to stap_parse_argument, where a recursive descent parser climbs operator
// precedence. The parser and the architecture's hooks share one state: the cursor into the text,
// the parenthesis depth and the expected type. Elements are written in postfix order to the global
// parser state, so the calls between begin_expression and finish_expression must follow the order
// of evaluation. Syntax errors are thrown, while a bad size prefix is a complaint that ends the
// list. A nonzero value here dumps each expression before and after its conversion to prefix form.
int stap_expression_debug = 0;

namespace {

// Binary precedences run from 1 to 5, so parsing that starts at 0 accepts every binary operator.
struct stap_operator {
    exp_opcode opcode;
    int precedence; // higher binds tighter
    std::size_t length;
};

bool is_operator_start(std::string_view text)
{
    if (text.empty())
        return false;
    const std::string_view starters = "!%&*+-/<>^|";
    // A lone '=' is no operator, which is what lets stap_get_opcode assert that a second one
    // follows.
    return starters.find(text[0]) != std::string_view::npos || (text[0] == '=' && text.size() > 1 && text[1] == '=');
}

// The text must begin with an operator.
stap_operator stap_get_opcode(std::string_view text)
{
    // The zero stands in when the text is one character long, so that text[1] is never read past
    // the end.
    const char next = text.size() > 1 ? text[1] : '\0';
    // The two-character forms are tested before the one-character ones, otherwise "<<" would be
    // taken as "<" and leave a stray "<" for the operand.
    switch (text[0]) {
    case '|': return next == '|' ? stap_operator{BINOP_LOGICAL_OR, 1, 2} : stap_operator{BINOP_BITWISE_IOR, 4, 1};
    case '&': return next == '&' ? stap_operator{BINOP_LOGICAL_AND, 2, 2} : stap_operator{BINOP_BITWISE_AND, 4, 1};
    case '+': return {BINOP_ADD, 3, 1};
    case '-': return {BINOP_SUB, 3, 1};
    case '=': KIV_ASSERT(next == '='); return {BINOP_EQUAL, 3, 2};
    case '<':
        if (next == '<')
            return {BINOP_LSH, 5, 2};
        if (next == '=')
            return {BINOP_LEQ, 3, 2};
        if (next == '>')
            return {BINOP_NOTEQUAL, 3, 2};
        return {BINOP_LESS, 3, 1};
    case '>':
        if (next == '>')
            return {BINOP_RSH, 5, 2};
        if (next == '=')
            return {BINOP_GEQ, 3, 2};
        return {BINOP_GTR, 3, 1};
    case '^': return {BINOP_BITWISE_XOR, 4, 1};
    case '!': return {UNOP_LOGICAL_NOT, 4, 1};
    case '*': return {BINOP_MUL, 5, 1};
    case '/': return {BINOP_DIV, 5, 1};
    case '%': return {BINOP_REM, 5, 1};
    default: KIV_INTERNAL_ERROR("Invalid opcode in expression `%s' for SystemTap probe", text);
    }
}

// An architecture may leave a prefix null, meaning it has none; nothing matches then, so callers
// may build a string_view from the prefix after a match.
bool starts_with(std::string_view text, const char* prefix)
{
    return prefix && text.starts_with(prefix);
}

std::string_view skip_digits(std::string_view text)
{
    while (!text.empty() && is_digit(text.front()))
        text.remove_prefix(1);
    return text;
}

class stap_parser {
public:
    explicit stap_parser(stap_parse_state& state) : p_(state) {}

    // Parses operators of at least the given precedence, with their right operands. With
    // has_left_side the left operand has already been written and the cursor is on an operator;
    // without it, the operand is parsed first.
    void parse_infix(bool has_left_side, int precedence)
    {
        skip_spaces_inside_parentheses();
        if (!has_left_side)
            parse_operand();
        // A space that is still here ends the argument, and ')' is left for the parse_operand call
        // that opened the parenthesis. Anything else must be an operator.
        while (!p_.text.empty() && p_.text.front() != ')' && !is_space(p_.text.front())) {
            if (!is_operator_start(p_.text))
                invalid_operator();
            const stap_operator op = stap_get_opcode(p_.text);
            // "!" takes one operand, and so cannot stand between two.
            if (op.opcode == UNOP_LOGICAL_NOT)
                invalid_operator();
            // The operator is not consumed yet, so the caller that handles looser operators finds
            // it at the cursor.
            if (op.precedence < precedence)
                break;
            p_.text.remove_prefix(op.length);
            skip_spaces_inside_parentheses();
            parse_operand();

            // Tighter operators to the right take the operand first; equal ones group to the left.
            while (is_operator_start(p_.text) && stap_get_opcode(p_.text).precedence > op.precedence)
                parse_infix(true, stap_get_opcode(p_.text).precedence);
            // The opcode follows both operands. For the operators of "1+2*3", '*' (5) beats '+'
            // (3), so the nested call writes 2's partner 3 and the multiplication before the
            // addition: 1 2 3 * +. In "8-2-1" the second '-' is not tighter, so 8 2 - is written
            // first and 1 - follows.
            write_exp_elt_opcode(op.opcode);
        }
    }

private:
    [[noreturn]] void invalid_operator() const
    {
        throw_formatted_error("Invalid operator `%c' on expression `%s'.", p_.text.front(), p_.whole);
    }

    void skip_spaces_inside_parentheses()
    {
        // Outside parentheses a space separates arguments, so it must stay where it is.
        if (p_.inside_paren_p > 0)
            while (!p_.text.empty() && is_space(p_.text.front()))
                p_.text.remove_prefix(1);
    }

    bool single_operand_test() const
    {
        // The predicate is asked first because an architecture need not provide this hook.
        return kivarch_stap_is_single_operand_p(p_.arch) && kivarch_stap_is_single_operand(p_.arch, p_.text);
    }

    void parse_operand()
    {
        // The input decides how deep the nesting goes, and parentheses, signs and tighter
        // operators all recurse through here, so one check covers them.
        check_host_stack();
        const char c = p_.text.empty() ? '\0' : p_.text.front();
        if (c == '-' || c == '~' || c == '+' || is_digit(c) || single_operand_test()) {
            parse_single_operand();
        } else if (c == '(') {
            p_.text.remove_prefix(1);
            // The depth is raised before the spaces are skipped, since the skipping depends on it.
            ++p_.inside_paren_p;
            skip_spaces_inside_parentheses();
            parse_infix(false, 0);
            --p_.inside_paren_p;
            if (!p_.text.starts_with(')'))
                throw_formatted_error("Missign close-paren on expression `%s'.", p_.whole);
            p_.text.remove_prefix(1);
            // The depth is already lowered, so after the outermost ')' a space is kept and ends
            // the argument, while after an inner one it is skipped.
            skip_spaces_inside_parentheses();
        } else {
            throw_formatted_error("Cannot parse expression `%s'.", p_.whole);
        }
    }

    void parse_single_operand()
    {
        // The architecture gets the first look, with the whole state, because its own tokens may
        // begin like the common ones. When it accepts, it has dealt with the operand and nothing
        // more is done here.
        if (kivarch_stap_parse_special_token_p(p_.arch) && kivarch_stap_parse_special_token(p_.arch, p_))
            return;
        const char c = p_.text.front();
        const char* indirection_prefix = kivarch_stap_register_indirection_prefix(p_.arch);
        const char* integer_prefix = kivarch_stap_integer_prefix(p_.arch);
        if (c == '-' || c == '~' || c == '+') {
            // Looks past the sign and digits without moving the cursor, because the sign may
            // belong to a displacement. With "(" as the indirection prefix, "-8(%rbp)" goes whole
            // to parse_register_operand, while the sign of "-8" alone negates a constant.
            std::string_view ahead = p_.text.substr(1);
            if (p_.inside_paren_p > 0)
                while (!ahead.empty() && is_space(ahead.front()))
                    ahead.remove_prefix(1);
            ahead = skip_digits(ahead);
            if (starts_with(ahead, indirection_prefix)) {
                if (c == '~')
                    throw_formatted_error("Invalid operator `%c' for register displacement on expression `%s'.", c,
                                          p_.whole);
                parse_register_operand();
                return;
            }
            p_.text.remove_prefix(1);
            parse_operand();
            // The sign applies to one operand and is written right after it, so "-1+2" gives 1,
            // negate, 2, add. A '+' changes nothing and writes nothing.
            if (c == '-')
                write_exp_elt_opcode(UNOP_NEG);
            else if (c == '~')
                write_exp_elt_opcode(UNOP_COMPLEMENT);
        } else if (is_digit(c)) {
            std::string_view after = skip_digits(p_.text);
            if (p_.inside_paren_p > 0)
                while (!after.empty() && is_space(after.front()))
                    after.remove_prefix(1);
            // Bare digits are a constant only where the architecture has no integer prefix. Where
            // it has one, such as "$", digits must be a displacement: "8(%rbp)" is accepted and
            // "42" is an error.
            if (!integer_prefix && indirection_prefix && !starts_with(after, indirection_prefix)) {
                // The number is read before the cursor moves, as read_number starts at the cursor;
                // the cursor moves before write_constant, which looks there for the suffix.
                const longest number = read_number();
                p_.text = after;
                write_constant(number);
            } else if (starts_with(after, indirection_prefix)) {
                parse_register_operand();
            } else {
                throw_formatted_error("Unknown numeric token on expression `%s'.", p_.whole);
            }
        } else if (starts_with(p_.text, integer_prefix)) {
            p_.text.remove_prefix(std::string_view(integer_prefix).size());
            // The prefix must be followed directly by a digit; a sign after it is rejected.
            if (p_.text.empty() || !is_digit(p_.text.front()))
                throw_formatted_error("Unknown numeric token on expression `%s'.", p_.whole);
            const longest number = read_number();
            p_.text = skip_digits(p_.text);
            write_constant(number);
        } else if (starts_with(p_.text, kivarch_stap_register_prefix(p_.arch)) ||
                   starts_with(p_.text, indirection_prefix)) {
            parse_register_operand();
        } else {
            throw_formatted_error("Operator `%c' not recognized on expression `%s'.", c, p_.whole);
        }
    }

    // The decimal number at the cursor, which stays where it was.
    longest read_number() const
    {
        longest number = 0;
        const char* end = p_.text.data() + p_.text.size();
        // The view need not end in a zero, so the end is passed explicitly. A number too large for
        // the type fails here as well and is reported, not truncated.
        if (std::from_chars(p_.text.data(), end, number).ec != std::errc())
            throw_formatted_error("Unknown numeric token on expression `%s'.", p_.whole);
        return number;
    }

    void write_long(longest number)
    {
        write_exp_long_constant(arch_builtin_types(p_.arch).builtin_long, number);
    }

    // A constant has the architecture's suffix, when it has one.
    void write_constant(longest number)
    {
        write_long(number);
        if (const char* suffix = kivarch_stap_integer_suffix(p_.arch)) {
            if (!p_.text.starts_with(suffix))
                throw_formatted_error("Invalid constant suffix on expression `%s'.", p_.whole);
            p_.text.remove_prefix(std::string_view(suffix).size());
        }
    }

    void expect_register_suffix()
    {
        const char* suffix = kivarch_stap_register_suffix(p_.arch);
        if (suffix && !consume_prefix(p_.text, suffix))
            throw_formatted_error("Missing register name suffix `%s' on expression `%s'.", suffix, p_.whole);
    }

    void expect_indirection_suffix()
    {
        const char* suffix = kivarch_stap_register_indirection_suffix(p_.arch);
        if (suffix && !consume_prefix(p_.text, suffix))
            throw_formatted_error("Missing indirection suffix `%s' on expression `%s'.", suffix, p_.whole);
    }

    // [+-][DISPLACEMENT](REGISTER), (REGISTER) or REGISTER, with the architecture's prefixes and suffixes.
    void parse_register_operand()
    {
        const char* indirection_prefix = kivarch_stap_register_indirection_prefix(p_.arch);
        bool negative = false, displacement = false, indirect = false;
        if (p_.text.starts_with('+')) {
            p_.text.remove_prefix(1);
        } else if (p_.text.starts_with('-')) {
            negative = true;
            p_.text.remove_prefix(1);
        }

        if (!p_.text.empty() && is_digit(p_.text.front())) {
            write_long(read_number());
            p_.text = skip_digits(p_.text);
            if (negative)
                write_exp_elt_opcode(UNOP_NEG);
            // Digits are meaningful here only as a displacement, so the indirection prefix must
            // follow. A null prefix fails too, which keeps the next line from using it.
            if (!starts_with(p_.text, indirection_prefix))
                throw_formatted_error("Invalid register displacement syntax on expression `%s'.", p_.whole);
            p_.text.remove_prefix(std::string_view(indirection_prefix).size());
            displacement = indirect = true;
        } else if (starts_with(p_.text, indirection_prefix)) {
            p_.text.remove_prefix(std::string_view(indirection_prefix).size());
            indirect = true;
        }
        // The register prefix is optional at this point; the name lookup below decides whether
        // what follows is a register.
        if (const char* prefix = kivarch_stap_register_prefix(p_.arch); starts_with(p_.text, prefix))
            p_.text.remove_prefix(std::string_view(prefix).size());

        std::size_t length = 0;
        while (length < p_.text.size() && is_alnum(p_.text[length]))
            ++length;
        std::string name(p_.text.substr(0, length));
        p_.text.remove_prefix(length);
        // Some assemblers write registers as bare numbers, which the debugger's register names do
        // not match. With a prefix of "r" and no suffix, "31" becomes "r31"; names that begin with
        // a letter are kept.
        if (const char* kiv_prefix = kivarch_stap_kiv_register_prefix(p_.arch);
            kiv_prefix && !name.empty() && is_digit(name.front())) {
            const char* kiv_suffix = kivarch_stap_kiv_register_suffix(p_.arch);
            name = std::string(kiv_prefix) + name + (kiv_suffix ? kiv_suffix : "");
        }
        // The name is checked while parsing, so an unknown register is an error now and not when
        // the expression is evaluated.
        if (user_reg_map_name_to_regnum(p_.arch, name) < 0)
            throw_formatted_error("Invalid register name `%s' on expression `%s'.", name, p_.whole);
        // An operation that carries data has its opcode on both sides of that data, as the casts
        // below do; the two must stay paired.
        write_exp_elt_opcode(OP_REGISTER);
        write_exp_string(name);
        write_exp_elt_opcode(OP_REGISTER);

        if (indirect) {
            if (displacement)
                write_exp_elt_opcode(BINOP_ADD);
            // Without a size the architecture's "long" is read.
            type* target = p_.expected_type ? p_.expected_type : arch_builtin_types(p_.arch).builtin_long;
            // The address is cast to a pointer to the expected type so that the dereference reads
            // that many bytes: with "4@8(%rbp)" it reads an unsigned 32-bit value.
            write_exp_elt_opcode(UNOP_CAST);
            write_exp_elt_type(lookup_pointer_type(target));
            write_exp_elt_opcode(UNOP_CAST);
            write_exp_elt_opcode(UNOP_IND);
            // The suffixes close in the reverse order of the prefixes, the register's first and
            // then the indirection's.
            expect_register_suffix();
            expect_indirection_suffix();
        } else {
            expect_register_suffix();
        }
    }

    // A reference, so that the caller sees the final cursor and depth, and the architecture's
    // hooks work on the same state.
    stap_parse_state& p_;
};

// A length of zero goes with an undefined size: there is no prefix to remove.
struct size_prefix {
    stap_arg_size size;
    std::size_t length;
};

// None when the prefix is malformed, which has been complained of.
std::optional<size_prefix> read_size_prefix(std::string_view text, std::string_view probe_name)
{
    auto bad = [&](char c) {
        complaint("unrecognized bitness `%c' for probe `%s'", c, probe_name);
        return std::nullopt;
    };
    if (text.front() == '-') {
        if (text.size() == 1)
            return bad('-');
        if (text[1] == '@')
            return bad(text[1]);
        // The '@' must be the third character for the minus to belong to a size. "-4@%eax" is a
        // signed 32-bit argument, while in "-4(%rbp)" the minus is left for the expression.
        if (text.size() > 2 && text[2] == '@') {
            if (text[1] == '4')
                return size_prefix{stap_arg_size::s32, 3};
            if (text[1] == '8')
                return size_prefix{stap_arg_size::s64, 3};
            return bad(text[1]);
        }
        return size_prefix{stap_arg_size::undefined, 0};
    }
    // Only an '@' makes the first character a size: "8(r1)" and "42" have none.
    if (text.size() > 1 && text[1] == '@') {
        if (text[0] == '4')
            return size_prefix{stap_arg_size::u32, 2};
        if (text[0] == '8')
            return size_prefix{stap_arg_size::u64, 2};
        return bad(text[0]);
    }
    return size_prefix{stap_arg_size::undefined, 0};
}

// Null for an undefined size, which means no final cast and leaves memory reads with their default
// type.
type* type_of_size(kivarch* arch, stap_arg_size size)
{
    const builtin_type_set& types = arch_builtin_types(arch);
    switch (size) {
    case stap_arg_size::u32: return types.builtin_uint32;
    case stap_arg_size::s32: return types.builtin_int32;
    case stap_arg_size::u64: return types.builtin_uint64;
    case stap_arg_size::s64: return types.builtin_int64;
    case stap_arg_size::undefined: break;
    }
    return nullptr;
}

// One argument's expression, in prefix form; the text is left after it.
expression_ptr stap_parse_argument(std::string_view& text, std::string_view whole, type* expected, kivarch* arch)
{
    // The parser's state is shared with the grammars: a parse in progress keeps its expression.
    expression_ptr interrupted = std::move(parser_state.expression_out);
    // Set up before anything can throw, so the interrupted expression comes back on errors too.
    // The result is taken out before this runs.
    scope_exit restore([&] { parser_state.expression_out = std::move(interrupted); });

    begin_expression(current_language, arch);
    stap_parse_state state{.text = text, .whole = whole, .expected_type = expected, .arch = arch};
    stap_parser(state).parse_infix(false, 0);
    // Each parenthesis that was opened has been closed, or an error was thrown; this also holds
    // the architecture's hooks to leaving the depth as they found it.
    KIV_ASSERT(state.inside_paren_p == 0);
    // The pointer cast covers memory operands alone; this one gives registers, constants and whole
    // sums the declared type as well.
    if (expected) {
        write_exp_elt_opcode(UNOP_CAST);
        write_exp_elt_type(expected);
        write_exp_elt_opcode(UNOP_CAST);
    }
    parser_state.expression_out->elements.shrink_to_fit();
    if (stap_expression_debug)
        dump_raw_expression(*parser_state.expression_out, parser_state.holds_host_address, *std_log_stream,
                            "before conversion to prefix form");
    expression_ptr exp = finish_expression();
    if (stap_expression_debug)
        dump_prefix_expression(*exp, *std_log_stream);
    // The caller's cursor moves only on success; a throw leaves it at the start of this argument.
    text = state.text;
    return exp;
}

} // namespace

// Appends to args and does not clear it. When a later argument is malformed, those already parsed
// stay, whether the function returns after a complaint or an error is thrown.
void stap_parse_argument_text(std::string_view text, kivarch* arch, std::string_view probe_name,
                              std::vector<stap_probe_arg>& args)
{
    if (text.empty() || text.front() == ':')
        return;
    while (!text.empty()) {
        const std::optional<size_prefix> prefix = read_size_prefix(text, probe_name);
        if (!prefix)
            return;
        text.remove_prefix(prefix->length);
        type* expected = type_of_size(arch, prefix->size);
        // Used in error messages: it runs from this argument, without its size prefix, to the end
        // of the text, so later arguments are quoted too.
        const std::string_view whole = text;
        expression_ptr exp = stap_parse_argument(text, whole, expected, arch);
        // The parser stops on the separating space; skipping it puts the next turn on a size
        // prefix, and lets trailing spaces end the loop.
        while (!text.empty() && is_space(text.front()))
            text.remove_prefix(1);
        args.push_back({.size = prefix->size, .expected_type = expected, .exp = std::move(exp)});
    }
}

} // namespace kiv
