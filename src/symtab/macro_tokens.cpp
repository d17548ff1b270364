// The preprocessor's tokenizer.
#include "symtab/macro_tokens.h"

#include "common/errors.h"
#include "lang/c/c_language.h"
#include "utility/ascii.h"
#include "utility/text.h"

#include <algorithm>

namespace kiv {

namespace {

// Longer ones come before their prefixes. Any other character is a token by itself.
constexpr std::string_view long_punctuators[] = {
    "...", "->", "--", "-=", "++", "+=",  "*=", "!=", "&&", "&=", "/=",  "%>", "%:%:", "%:", "%=",
    "^=",  "##", ":>", "||", "|=", "<<=", "<<", "<=", "<:", "<%", ">>=", ">>", ">=",   "=="};

bool is_identifier_character(char c)
{
    return is_alnum(c) || c == '_';
}

std::string_view skip_space_and_comments(std::string_view text)
{
    for (;;) {
        take_while(text, is_macro_space);
        if (text.starts_with("//")) {
            take_front(text, text.find('\n'));
        } else if (text.starts_with("/*")) {
            std::size_t end = text.find("*/", 2);
            if (end == text.npos)
                throw_formatted_error("Unterminated comment in macro expansion.");
            text.remove_prefix(end + 2);
        } else {
            return text;
        }
    }
}

std::size_t number_length(std::string_view text)
{
    if (!is_digit(text[0]) && !(text[0] == '.' && is_digit(char_at(text, 1))))
        return 0;
    std::size_t length = 0;
    for (char c; is_identifier_character(c = char_at(text, length)) || c == '.'; ++length) {
        char next = char_at(text, length + 1);
        if ((to_lower(c) == 'e' || to_lower(c) == 'p') && (next == '+' || next == '-'))
            ++length;
    }
    return length;
}

// Of a character constant or a string literal.
std::size_t literal_length(std::string_view text)
{
    std::string_view rest = text;
    if (rest[0] == 'L' || rest[0] == 'u' || rest[0] == 'U')
        rest.remove_prefix(1);
    char quote = char_at(rest);
    if (quote != '\'' && quote != '"')
        return 0;
    rest.remove_prefix(1);

    int characters = 0;
    while (!rest.empty() && rest[0] != quote) {
        char c = take_front(rest, 1)[0];
        if (c == '\n' && quote == '"')
            throw_formatted_error("Newline characters may not appear in string constants.");
        characters += c != '\\' || rest.empty() || c_parse_escape(rest, nullptr);
    }
    if (rest.empty() && quote == '"')
        throw_formatted_error("Unterminated string in expression.");
    if (rest.empty())
        throw_formatted_error("Unmatched single quote.");
    if (characters == 0 && quote == '\'')
        throw_formatted_error("A character constant must contain at least one character.");
    return text.size() - rest.size() + 1;
}

std::size_t punctuator_length(std::string_view text)
{
    auto found =
        std::ranges::find_if(long_punctuators, [&](std::string_view known) { return text.starts_with(known); });
    return found != std::end(long_punctuators) ? found->size() : 1;
}

// `text` starts at a token.
std::size_t token_length(std::string_view text)
{
    for (auto measure : {number_length, literal_length, identifier_length})
        if (std::size_t length = measure(text); length > 0)
            return length;
    return punctuator_length(text);
}

// `joined` is one token of `first_length` characters, with another written right after it.
bool runs_together(std::string_view joined, std::size_t first_length)
{
    return joined.starts_with("/*") || joined.starts_with("//") || token_length(joined) != first_length;
}

} // namespace

std::size_t identifier_length(std::string_view text)
{
    return is_digit(char_at(text)) ? 0 : count_while(text, is_identifier_character);
}

std::optional<macro_token> get_token(std::string_view& source)
{
    std::string_view rest = skip_space_and_comments(source);
    if (rest.empty())
        return std::nullopt;
    std::size_t length = token_length(rest);
    std::string_view space = take_front(source, source.size() - rest.size());
    return macro_token{space, take_front(source, length), identifier_length(rest) == length};
}

void macro_text_buffer::append_token(std::string_view token)
{
    std::size_t start = text_.size();
    text_ += token;
    if (last_token_ < start && runs_together(std::string_view(text_).substr(last_token_), start - last_token_))
        text_.insert(start++, 1, ' ');
    last_token_ = start;
}

void macro_text_buffer::append_text(std::string_view text)
{
    if (text.empty())
        return;
    text_ += text;
    last_token_ = text_.size();
}

} // namespace kiv
