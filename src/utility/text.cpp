#include "utility/text.h"

#include <algorithm>
#include <climits>
#include <limits>

namespace kiv {

std::string_view skip_spaces(std::string_view text)
{
    return text.substr(count_while(text, is_space));
}

std::string_view skip_blanks(std::string_view text)
{
    return text.substr(count_while(text, is_blank));
}

std::string_view skip_to_space(std::string_view text)
{
    return text.substr(count_while(text, [](char c) { return !is_space(c); }));
}

std::string_view remove_trailing_whitespace(std::string_view text)
{
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view remove_trailing_blanks(std::string_view text)
{
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view trim_whitespace(std::string_view text)
{
    return remove_trailing_whitespace(skip_spaces(text));
}

std::string lower_cased(std::string_view text)
{
    std::string result(text);
    std::ranges::transform(result, result.begin(), to_lower);
    return result;
}

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, {}, to_lower, to_lower);
}

std::vector<std::string_view> split_text(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    do
        pieces.push_back(take_front(text, text.find(separator)));
    while (!take_front(text, 1).empty());
    return pieces;
}

std::string join_texts(std::span<const std::string> texts, std::string_view separator)
{
    std::string joined;
    for (const std::string& text : texts) {
        if (&text != texts.data())
            joined += separator;
        joined += text;
    }
    return joined;
}

std::int64_t leading_int64(std::string_view text)
{
    text = skip_spaces(text);
    const bool negative = consume_prefix(text, "-");
    if (!negative)
        consume_prefix(text, "+");
    constexpr std::uint64_t largest = std::numeric_limits<std::int64_t>::max();
    const std::uint64_t limit = largest + negative;
    std::uint64_t magnitude = 0;
    for (char digit : take_while(text, is_digit))
        magnitude = magnitude > (limit - digit_value(digit)) / 10 ? limit : magnitude * 10 + digit_value(digit);
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

int leading_integer(std::string_view text)
{
    return static_cast<int>(std::clamp<std::int64_t>(leading_int64(text), INT_MIN, INT_MAX));
}

} // namespace kiv
