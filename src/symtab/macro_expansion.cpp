// Macro expansion: arguments are collected and substituted, and the result is scanned again for further macros.
#include "symtab/macro_expansion.h"

#include "common/errors.h"
#include "common/stack_guard.h"
#include "symtab/macro_tokens.h"
#include "utility/text.h"

#include <algorithm>
#include <vector>

namespace kiv {

namespace {

// The macros whose expansions are being scanned, innermost first. They are not expanded again.
struct macro_name_chain {
    std::string_view name;
    const macro_name_chain* outer;
};

bool chain_contains(const macro_name_chain* chain, std::string_view name)
{
    while (chain && chain->name != name)
        chain = chain->outer;
    return chain != nullptr;
}

// Consumes the next token if it is the one wanted.
bool accept_token(std::string_view& source, std::string_view wanted)
{
    std::string_view rest = source;
    std::optional<macro_token> token = get_token(rest);
    if (!token || token->text != wanted)
        return false;
    source = rest;
    return true;
}

// One use of a function-like macro.
class invocation {
public:
    // `source` is just past the opening parenthesis, and is left past the closing one.
    invocation(std::string_view name, const macro_def& definition, std::string_view& source)
        : name_(name), parameters_(definition.parameters.begin(), definition.parameters.end())
    {
        if (!parameters_.empty() && parameters_.back().ends_with("...")) {
            std::string_view& last = parameters_.back();
            last = last == "..." ? "__VA_ARGS__" : last.substr(0, last.size() - 3);
            is_variadic_ = true;
        }
        collect_arguments(source);
        check_argument_count();
    }

    // The argument, if the token names a parameter.
    std::optional<std::string_view> find_param(const macro_token& token) const
    {
        auto parameter = std::ranges::find(parameters_, token.text);
        if (!token.is_identifier || parameter == parameters_.end())
            return std::nullopt;
        return arguments_[parameter - parameters_.begin()];
    }

    bool names_absent_varargs(const macro_token& token) const
    {
        return is_variadic_ && token.text == parameters_.back() && arguments_.back().empty();
    }

private:
    void collect_arguments(std::string_view& source)
    {
        arguments_.emplace_back();
        for (int depth = 0;;) {
            std::optional<macro_token> token = get_token(source);
            if (!token)
                throw_formatted_error("Malformed argument list for macro `%s'.", name_);
            if (depth == 0 && token->text == ")")
                return;
            bool takes_commas = is_variadic_ && arguments_.size() == parameters_.size();
            if (depth == 0 && token->text == "," && !takes_commas) {
                arguments_.emplace_back();
                continue;
            }
            depth += (token->text == "(") - (token->text == ")");
            std::string_view& argument = arguments_.back();
            argument = {argument.empty() ? token->text.data() : argument.data(), source.data()};
        }
    }

    void check_argument_count()
    {
        if (is_variadic_ && arguments_.size() + 1 == parameters_.size())
            arguments_.emplace_back();
        bool is_empty_list = arguments_.size() == 1 && arguments_[0].empty();
        if (arguments_.size() != parameters_.size() && !(is_empty_list && parameters_.empty()))
            throw_formatted_error("Wrong number of arguments to macro `%s' (expected %d, got %d).", name_,
                                  parameters_.size(), arguments_.size());
    }

    std::string_view name_;
    std::vector<std::string_view> parameters_, arguments_;
    bool is_variadic_ = false;
};

// After "#".
std::string stringify_argument(std::string_view& replacement, const invocation& call)
{
    std::optional<macro_token> operand = get_token(replacement);
    if (!operand)
        throw_formatted_error("Stringification operator requires an argument.");
    std::optional<std::string_view> argument = call.find_param(*operand);
    if (!argument)
        throw_formatted_error("Argument to stringification operator must name a macro parameter.");
    return quote_to_new_string(*argument);
}

// After "FIRST ##". A comma that is pasted to absent variable arguments disappears with them.
std::string paste_tokens(macro_token piece, std::string_view& replacement, const invocation& call)
{
    std::string pasted(call.find_param(piece).value_or(piece.text));
    do {
        std::optional<macro_token> next = get_token(replacement);
        if (!next)
            throw_formatted_error("Splicing operator at end of macro");
        if (piece.text == "," && call.names_absent_varargs(*next))
            pasted.pop_back();
        piece = *next;
        pasted += call.find_param(piece).value_or(piece.text);
    } while (accept_token(replacement, "##"));
    return pasted;
}

class macro_expander {
public:
    explicit macro_expander(macro_lookup lookup) : lookup_(lookup) {}

    void scan(macro_text_buffer& result, std::string_view source, const macro_name_chain* chain) const
    {
        check_host_stack();
        while (std::optional<macro_token> token = get_token(source)) {
            check_quit();
            result.append_text(token->space_before);
            if (!maybe_expand(result, *token, source, chain))
                result.append_token(token->text);
        }
        result.append_text(source);
    }

    // Consumes any arguments from `rest`.
    bool maybe_expand(macro_text_buffer& result, const macro_token& token, std::string_view& rest,
                      const macro_name_chain* chain) const
    {
        if (!token.is_identifier || chain_contains(chain, token.text))
            return false;
        std::optional<macro_def> definition = lookup_(token.text);
        if (!definition)
            return false;

        macro_name_chain extended{token.text, chain};
        if (definition->form == macro_form::object_like) {
            scan(result, definition->replacement, &extended);
            return true;
        }
        if (!accept_token(rest, "("))
            return false;
        invocation call(token.text, *definition, rest);
        scan(result, substitute_args(definition->replacement, call, chain).text(), &extended);
        return true;
    }

private:
    // Arguments are expanded as they would be where they were written, so a macro may be used in its own arguments.
    macro_text_buffer substitute_args(std::string_view replacement, const invocation& call,
                                      const macro_name_chain* chain) const
    {
        macro_text_buffer result;
        while (std::optional<macro_token> token = get_token(replacement)) {
            result.append_text(token->space_before);
            if (token->text == "#")
                result.append_text(stringify_argument(replacement, call));
            else if (token->text == "##")
                throw_formatted_error("Stray splicing operator");
            else if (accept_token(replacement, "##"))
                result.append_text(paste_tokens(*token, replacement, call));
            else if (std::optional<std::string_view> argument = call.find_param(*token))
                scan(result, *argument, chain);
            else
                result.append_token(token->text);
        }
        return result;
    }

    macro_lookup lookup_;
};

} // namespace

std::string macro_expand_text(std::string_view text, macro_lookup lookup)
{
    macro_text_buffer result;
    macro_expander(lookup).scan(result, text, nullptr);
    return result.text();
}

std::string macro_expand_one_level(std::string_view, macro_lookup)
{
    throw_formatted_error("Expand-once not implemented yet.");
}

std::optional<std::string> macro_expand_first_token(std::string_view& text, macro_lookup lookup)
{
    // Only an identifier can expand. Anything else is left to the caller's lexer, whose idea of quotes may differ.
    if (identifier_length(skip_spaces(text)) == 0)
        return std::nullopt;
    std::string_view rest = text;
    std::optional<macro_token> token = get_token(rest);
    macro_text_buffer result;
    if (!macro_expander(lookup).maybe_expand(result, *token, rest, nullptr))
        return std::nullopt;
    text = rest;
    return result.text();
}

std::string quote_to_new_string(std::string_view text)
{
    std::string quoted = "\"";
    take_while(text, is_macro_space);
    while (!text.empty()) {
        if (!take_while(text, is_macro_space).empty()) {
            quoted += text.empty() ? "" : " ";
            continue;
        }
        if (text[0] == '\\' || text[0] == '"')
            quoted += '\\';
        quoted += take_front(text, 1);
    }
    return quoted + '"';
}

} // namespace kiv
