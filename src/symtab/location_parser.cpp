// The grammar of locations:
//
//   *EXPRESSION | $VARIABLE | [FILE:]LINE | [FILE:]FUNCTION[:LABEL][:LINE] | LABEL
//
// Only the symbol tables can tell a file from a function before a colon, or a function from a label.
#include "symtab/location_parser.h"

#include "expr/evaluate.h"
#include "lang/objc/objc.h"
#include "run/program_space.h"
#include "symtab/location_lexer.h"
#include "symtab/objfile.h"
#include "utility/text.h"
#include "value/convenience.h"
#include "value/history.h"
#include "value/scalars.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <algorithm>
#include <limits>

namespace kiv {

namespace {

using token_kind = location_token::kind_type;

// Digits that no number holds are refused rather than cut down.
line_offset linespec_read_offset(std::string_view text)
{
    using enum line_offset::sign_type;
    // The sign is taken off first, so the digits begin at the front of what is left: "+12" gives
    // plus and 12, while "12" gives none and 12.
    line_offset::sign_type sign = consume_prefix(text, "+") ? plus : consume_prefix(text, "-") ? minus : none;
    longest value = 0;
    for (const char digit : take_while(text, is_digit))
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, digit - '0', &value))
            throw_formatted_error("Value out of range.");
    return {sign, value};
}

// Nothing for a name that is no convenience variable: it may be a function's.
std::optional<longest> value_of_dollar_token(std::string_view text)
{
    // "$3" leaves the digits "3" and asks for entry 3; "$$2" loses its second dollar too and asks
    // for entry -2. A bare "$$" has no digits, which still passes the test below, and asks for -1.
    std::string_view name = text.substr(1), digits = name;
    bool counts_back = consume_prefix(digits, "$");
    if (std::ranges::all_of(digits, is_digit)) {
        int number = leading_integer(digits);
        value* entry = access_value_history(!counts_back ? number : digits.empty() ? -1 : -number);
        if (check_typedef(value_type(entry))->code() != TYPE_CODE_INT)
            throw_formatted_error("History values used in line specs must have integer values.");
        return value_as_long(entry);
    }

    // An unknown name comes back as nothing, so that the caller can try it as a function; a known
    // variable without an integer is an error at once.
    internalvar* variable = lookup_only_internalvar(name);
    std::optional<longest> number = variable ? get_internalvar_integer(variable) : std::nullopt;
    if (variable && !number)
        throw_formatted_error("Convenience variables used in line specs must have integer values.");
    return number;
}

// Each step consumes the tokens it understands and leaves the lexer on the next one. A step that
// returns false has not moved the lexer, so that another reading can be tried on the same token.
class location_parser {
public:
    location_parser(const location_context& context, std::string_view text) : context_(context), lexer_(text) {}

    location_parts parse()
    {
        const location_token& first = lexer_.current();
        if (!first.is(token_kind::string) && !first.is(token_kind::number))
            lexer_.malformed();
        if (first.text.starts_with('*'))
            parse_address();
        else if (!first.text.starts_with('$') || !parse_line_variable())
            parse_named_location();
        // The parts are moved out, so a parser serves for one call; rest() needs only the lexer
        // and still works afterwards.
        return std::move(parts_);
    }

    std::string_view rest() { return lexer_.current().start; }

private:
    void parse_address()
    {
        if (context_.pspace->executing_startup)
            throw_error(error_code::not_found, "cannot evaluate expressions while program space is in startup");
        // The evaluator shortens `unparsed` from the front. If "*pc+4 ,x" leaves ",x", the
        // expression's text is the first six characters less the blank, "*pc+4", and lexing
        // restarts at the comma.
        std::string_view token = lexer_.current().text, unparsed = token.substr(1);
        parts_.expr_address = value_as_address(parse_to_comma_and_eval(unparsed));
        parts_.expr_text = remove_trailing_whitespace(token.substr(0, token.size() - unparsed.size()));
        if (unparsed.empty())
            lexer_.advance();
        else
            lexer_.restart_at(token.data() + token.size() - unparsed.size());
    }

    bool parse_line_variable()
    {
        std::optional<longest> line = value_of_dollar_token(lexer_.current().text);
        if (!line)
            return false;
        // The sign stays none, so the variable's number is a plain line and not an offset.
        parts_.line_spec = line_offset{.value = *line};
        lexer_.advance();
        return true;
    }

    void parse_named_location()
    {
        // Before a colon, what is no file may still be a function with a label.
        std::string_view unknown_file;
        if (location_token next = lexer_.peek(); next.is(token_kind::colon)) {
            // A file is tried before a function of the same name. A name that fails is kept for
            // the error message, and marks that the token before the colon is still unread.
            if (!parse_file())
                unknown_file = lexer_.current().text;
        } else if (!next.ends_location()) {
            // Steps onto the unexpected token, so that it is the current one when the error is
            // raised.
            lexer_.advance();
            lexer_.malformed();
        }

        // In "12:done" where no file is called "12", the number is not a line: it stands before a
        // colon, and is tried as a function's name.
        if (lexer_.current().is(token_kind::number) && unknown_file.empty()) {
            parse_line();
            if (!lexer_.current().ends_location())
                lexer_.malformed();
        } else if (!parse_function_or_label()) {
            error_undefined_name(unknown_file);
        } else if (lexer_.current().is(token_kind::colon)) {
            parse_after_function();
        }
    }

    bool parse_file()
    {
        std::string_view name = lexer_.current().text;
        parts_.file_tables = collect_symtabs_for_file(name);
        if (parts_.file_tables.empty())
            return false;
        parts_.file_name = name;
        // Once over the name and once over its colon.
        lexer_.advance();
        lexer_.advance();
        return true;
    }

    void parse_line()
    {
        if (!lexer_.current().is(token_kind::number))
            lexer_.malformed();
        parts_.line_spec = linespec_read_offset(lexer_.current().text);
        lexer_.advance();
    }

    bool parse_function_or_label()
    {
        if (!lexer_.current().is(token_kind::string) && !lexer_.current().is(token_kind::number))
            lexer_.malformed();
        std::string_view name = lexer_.current().text;
        parts_.functions = find_location_symbols(context_, parts_.file_tables, name);
        // A function hides a label of the same name. With no functions given, the labels are those
        // of the selected frame's function. A name that is neither ends up in func_name, where
        // error_undefined_name reads it.
        if (parts_.functions.empty())
            parts_.labels = find_location_labels(context_, {}, name);
        (parts_.labels.empty() ? parts_.func_name : parts_.label_text) = name;
        if (parts_.functions.empty() && parts_.labels.empty())
            return false;
        lexer_.advance();
        return true;
    }

    void parse_after_function()
    {
        // The colon is current here. "main:12" goes straight to the line, "main:done" stops after
        // the label, and "main:done:12" has both.
        if (lexer_.advance().is(token_kind::string)) {
            parts_.label_text = lexer_.current().text;
            parts_.labels.clear();
            // An empty list would make the search turn to the selected frame's function, so a
            // function known only by minimal symbols must not get that far.
            if (!parts_.functions.symbols.empty())
                parts_.labels = find_location_labels(context_, parts_.functions.symbols, parts_.label_text);
            if (parts_.labels.empty())
                error_no_label(parts_.label_text, parts_.func_name);
            if (!lexer_.advance().is(token_kind::colon))
                return;
            lexer_.advance();
        }
        parse_line();
    }

    [[noreturn]] void error_undefined_name(std::string_view unknown_file)
    {
        // The searches switch the current program space as they go, so it is set back before
        // symbols are asked about.
        set_current_program_space(context_.pspace);
        if (!unknown_file.empty() || !have_minimal_symbols())
            require_symbols(error_code::not_found);
        if (!unknown_file.empty())
            throw_error(error_code::not_found, "No source file named %s.", unknown_file);

        const char* what =
            parts_.func_name.starts_with('$') ? "Undefined convenience variable or function" : "Function";
        if (parts_.file_name.empty())
            throw_error(error_code::not_found, "%s \"%s\" not defined.", what, parts_.func_name);
        throw_error(error_code::not_found, "%s \"%s\" not defined in \"%s\".", what, parts_.func_name,
                    parts_.file_name);
    }

    const location_context& context_;
    location_lexer lexer_;
    location_parts parts_;
};

// A method name such as "-[Class selector:]" would not survive the lexer.
std::optional<location_parts> decode_objc_selector(const location_context& context, std::string_view& text)
{
    // Works on a copy: `text` moves only once functions are found, and otherwise reaches the
    // ordinary parser whole.
    std::string_view rest = text;
    location_parts parts;
    parts.functions = find_symbols_for_names(context, find_imps(rest));
    if (parts.functions.empty())
        return std::nullopt;
    parts.func_name = take_front(text, text.size() - rest.size());
    return parts;
}

} // namespace

// If the parser throws, `text` is left where it was, since it is assigned only after parse()
// returns.
location_parts parse_linespec(const location_context& context, std::string_view& text)
{
    if (std::optional<location_parts> method = decode_objc_selector(context, text))
        return std::move(*method);
    location_parser parser(context, text);
    location_parts parts = parser.parse();
    text = parser.rest();
    return parts;
}

void error_no_label(std::string_view label, std::string_view function)
{
    throw_error(error_code::not_found, "No label \"%s\" defined in function \"%s\".", label, function);
}

} // namespace kiv
