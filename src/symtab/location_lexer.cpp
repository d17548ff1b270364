// The lexer of location specifications.
#include "symtab/location_lexer.h"

#include "common/errors.h"
#include "lang/ada/ada.h"
#include "lang/language.h"
#include "utility/ascii.h"
#include "utility/text.h"

namespace kiv {

namespace {

using token_kind = location_token::kind_type;

constexpr std::size_t npos = std::string_view::npos;

bool is_quote(char c)
{
    return c == '"' || c == '\'';
}

bool ends_word(char c)
{
    return !is_alnum(c) && c != '_';
}

// The whole keywords, and the abbreviations of "thread" and "task" that the breakpoint commands accept ("th 2",
// "ta 1"). An abbreviation counts only before a blank and a number, so that a short name such as "t" stays a name.
std::string_view keyword_at(std::string_view text)
{
    for (std::string_view keyword : {"if", "thread", "task"})
        if (text.starts_with(keyword) && ends_word(char_at(text, keyword.size())))
            return text.substr(0, keyword.size());
    const std::size_t length = count_while(text, [](char c) { return is_alnum(c) || c == '_'; });
    const std::string_view word = text.substr(0, length), after = text.substr(length);
    const bool abbreviates =
        !word.empty() && (std::string_view("thread").starts_with(word) || std::string_view("task").starts_with(word));
    if (abbreviates && is_blank(char_at(after)) && is_digit(char_at(skip_blanks(after))))
        return word;
    return {};
}

// `text` starts at a quote.
bool quote_ends_spec(std::string_view text)
{
    text = skip_spaces(text.substr(1));
    return text.empty() || !keyword_at(text).empty();
}

// `text` starts after the opening quote. A name may hold quotes of its own, so the closing one is the first that ends
// the text or comes before a colon, and otherwise the last.
std::size_t find_closing_quote(std::string_view text, char quote)
{
    std::size_t found = npos;
    for (std::size_t from = 0; from < text.size() && (found == npos || text[from] != ':'); from = found + 1) {
        std::size_t distance = scan_top_level_string(text.substr(from), {&quote, 1});
        if (distance == npos)
            break;
        found = from + distance;
        // What follows a keyword is the caller's, quotes and all.
        if (quote_ends_spec(text.substr(found)))
            break;
    }
    return found;
}

std::size_t quoted_ada_operator_length(std::string_view text)
{
    return current_language->la_number == language_number::ada ? ada_operator_length(text) : 0;
}

// `text` starts at the opening bracket. An unmatched one takes all the rest.
std::size_t bracketed_length(std::string_view text)
{
    char open = text[0], close = open == '(' ? ')' : '>';
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((depth += (text[i] == open) - (text[i] == close)) == 0)
            return i + 1;
    return text.size();
}

// In "operator<" and "operator<<" the bracket is part of the name, whatever the language: a C++ program without
// debugging information is read as C.
bool awaits_operator_bracket(std::string_view name)
{
    name = remove_trailing_whitespace(name.ends_with('<') ? name.substr(0, name.size() - 1) : name);
    if (!name.ends_with("operator"))
        return false;
    name.remove_suffix(std::string_view("operator").size());
    return name.empty() || (!is_alnum(name.back()) && name.back() != '_');
}

// In "operator," the comma is part of the name while the language is C++; elsewhere it ends the name.
bool awaits_operator_comma(std::string_view name)
{
    return current_language->la_number == language_number::cplus && !name.ends_with('<') &&
           awaits_operator_bracket(name);
}

const char* kind_name(token_kind kind)
{
    static constexpr const char* names[] = {"keyword", "colon", "string", "number", "comma", "end of input"};
    return names[static_cast<int>(kind)];
}

} // namespace

std::size_t scan_top_level_string(std::string_view text, std::string_view word)
{
    char open_quote = '\0';
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (open_quote) {
            if (c == open_quote)
                open_quote = '\0';
            else if (c == '\\')
                ++i;
        } else if (depth == 0 && text.substr(i).starts_with(word)) {
            return i;
        } else if (is_quote(c)) {
            open_quote = c;
        } else if (c == '(' || (c == '<' && !awaits_operator_bracket(text.substr(0, i)))) {
            ++depth;
        } else if ((c == ')' || c == '>') && depth > 0) {
            --depth;
        }
    }
    return npos;
}

location_lexer::location_lexer(std::string_view text) : rest_(text)
{
    if (!is_quote(char_at(text)) || quoted_ada_operator_length(text) > 0)
        return;
    std::size_t closing = find_closing_quote(text.substr(1), text[0]);
    quote_enclosed_ = closing != npos && quote_ends_spec(text.substr(1 + closing));
    if (quote_enclosed_)
        rest_.remove_prefix(1);
}

const location_token& location_lexer::current()
{
    if (!current_)
        current_ = read_token();
    return *current_;
}

const location_token& location_lexer::advance()
{
    current();
    current_.reset();
    return current();
}

location_token location_lexer::peek()
{
    current();
    keywords_allowed_ = true;
    return location_lexer(*this).advance();
}

void location_lexer::restart_at(const char* position)
{
    rest_ = {position, rest_.data() + rest_.size()};
    current_.reset();
}

void location_lexer::malformed()
{
    const location_token& token = current();
    if (token.is(token_kind::string) || token.is(token_kind::number) || token.is(token_kind::keyword))
        throw_formatted_error("malformed linespec error: unexpected %s, \"%s\"", kind_name(token.kind), token.text);
    throw_formatted_error("malformed linespec error: unexpected %s", kind_name(token.kind));
}

bool location_lexer::closes_location(std::string_view text) const
{
    return quote_enclosed_ && is_quote(char_at(text)) && quote_ends_spec(text);
}

location_token location_lexer::read_token()
{
    rest_ = skip_spaces(rest_);
    if (closes_location(rest_))
        return {token_kind::end_of_input, {}, rest_ = skip_spaces(rest_.substr(1))};
    std::string_view start = rest_;
    if (rest_.empty())
        return {token_kind::end_of_input, {}, start};
    if (std::string_view keyword = keyword_at(rest_); keywords_allowed_ && !keyword.empty())
        return {token_kind::keyword, keyword, start};

    if (rest_.starts_with(','))
        return {token_kind::comma, take_front(rest_, 1), start};
    if (rest_.starts_with(':') && !rest_.starts_with("::"))
        return {token_kind::colon, take_front(rest_, 1), start};
    if (std::optional<std::string_view> number = read_number())
        return {token_kind::number, *number, start};
    std::string_view text = is_quote(rest_[0]) ? read_quoted_string() : read_plain_string();
    return {token_kind::string, remove_trailing_whitespace(text), start};
}

std::optional<std::string_view> location_lexer::read_number()
{
    std::size_t length = rest_.starts_with('+') || rest_.starts_with('-') ? 1 : 0;
    length += count_while(rest_.substr(length), is_digit);
    char after = char_at(rest_, length);
    if (length == 0 || !(after == '\0' || is_space(after) || after == ',' || after == ':' || is_quote(after)))
        return std::nullopt;
    return take_front(rest_, length);
}

std::string_view location_lexer::read_quoted_string()
{
    if (std::size_t length = quoted_ada_operator_length(rest_); length > 0)
        return take_front(rest_, length);
    std::size_t closing = find_closing_quote(rest_.substr(1), rest_[0]);
    if (closing == npos)
        throw_formatted_error("unmatched quote");
    return take_front(rest_, closing + 2).substr(1, closing);
}

std::string_view location_lexer::read_plain_string()
{
    std::size_t length = 0;
    while (length < rest_.size()) {
        std::string_view name = rest_.substr(0, length), ahead = rest_.substr(length);
        char c = ahead[0];
        if (is_space(c) && !keyword_at(skip_spaces(ahead)).empty())
            break;
        if (ahead.starts_with("::") || (length == 1 && ahead.starts_with(":/"))) // a scope, or a drive
            length += 2;
        else if (std::size_t tag = ahead.starts_with("[abi:") ? ahead.find(']') : npos; tag != npos)
            length += tag + 1; // the tag of an ABI, whose colon separates nothing
        else if (c == ':' || closes_location(ahead) || (c == ',' && !awaits_operator_comma(name)))
            break;
        else if (c == '(' || (c == '<' && !awaits_operator_bracket(name)))
            length += bracketed_length(ahead);
        else
            ++length;
    }
    return take_front(rest_, length);
}

} // namespace kiv
