// Walking and cutting text. "Spaces" are the six white-space characters, "blanks" only the blank and the tab.
#pragma once

#include "utility/ascii.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// The character at `index`, or zero past the end: a scanner can look ahead without counting.
constexpr char char_at(std::string_view text, std::size_t index = 0)
{
    return index < text.size() ? text[index] : '\0';
}

// A missing text is the empty one.
constexpr std::string_view text_or_empty(const char* text)
{
    return text ? text : "";
}

// How many characters at the front satisfy `test`.
template <class Test>
constexpr std::size_t count_while(std::string_view text, Test test)
{
    std::size_t length = 0;
    while (length < text.size() && test(text[length]))
        ++length;
    return length;
}

// Cuts the first `count` characters (all, if there are fewer) off `text` and returns them.
constexpr std::string_view take_front(std::string_view& text, std::size_t count)
{
    const std::string_view front = text.substr(0, count);
    text.remove_prefix(front.size());
    return front;
}

template <class Test>
constexpr std::string_view take_while(std::string_view& text, Test test)
{
    return take_front(text, count_while(text, test));
}

// Cuts `prefix` off `text` if it is there.
constexpr bool consume_prefix(std::string_view& text, std::string_view prefix)
{
    if (!text.starts_with(prefix))
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

// These return what is left of the text.
[[nodiscard]] std::string_view skip_spaces(std::string_view text);
[[nodiscard]] std::string_view skip_blanks(std::string_view text);
[[nodiscard]] std::string_view skip_to_space(std::string_view text);
[[nodiscard]] std::string_view remove_trailing_whitespace(std::string_view text);
[[nodiscard]] std::string_view remove_trailing_blanks(std::string_view text);
[[nodiscard]] std::string_view trim_whitespace(std::string_view text);

std::string lower_cased(std::string_view text);
bool equal_ignoring_case(std::string_view a, std::string_view b);

// The pieces between separators, the empty ones included: there is always one more piece than separators.
std::vector<std::string_view> split_text(std::string_view text, char separator);
std::string join_texts(std::span<const std::string> texts, std::string_view separator);

// The decimal number at the front, after any white space and sign: 0 if there is none, the nearest one that the result
// holds if too large.
int leading_integer(std::string_view text);
std::int64_t leading_int64(std::string_view text);

} // namespace kiv
