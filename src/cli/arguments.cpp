#include "cli/arguments.h"

#include "common/errors.h"
#include "ui/output.h"
#include "value/convenience.h"
#include "value/history.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/value.h"

#include <algorithm>
#include <utility>

namespace kiv {
namespace {

std::optional<longest> take_dollar_number(std::string_view& text)
{
    if (value* entry = value_from_history_reference(text)) {
        if (value_type(entry)->code() == TYPE_CODE_INT)
            return value_as_long(entry);
        filtered_puts("History value must have integer type.");
        return std::nullopt;
    }
    text.remove_prefix(1);
    const std::string_view name = take_while(text, [](char c) { return is_alnum(c) || c == '_'; });
    if (const std::optional<longest> number = get_internalvar_integer(lookup_internalvar(name)))
        return *number;
    filtered_puts("Convenience variable must have integer value.\n");
    return std::nullopt;
}

// A lone "-" reads as 0.
std::optional<longest> take_decimal_number(std::string_view& text)
{
    const std::size_t sign = text.starts_with('-');
    const std::size_t length = sign + count_while(text.substr(sign), is_digit);
    if (length == 0) {
        text = skip_to_space(text);
        return std::nullopt;
    }
    longest number = 0;
    for (const char digit : take_front(text, length).substr(sign)) {
        const int value = digit - '0';
        if (__builtin_mul_overflow(number, 10, &number) ||
            __builtin_add_overflow(number, sign ? -value : value, &number))
            return std::nullopt;
    }
    return number;
}

// Whether the word at the front is digits alone, up to white space, the end or `trailer`.
bool all_digits_up_to(std::string_view text, char trailer)
{
    const std::string_view word = text.substr(0, text.find_first_of(std::string{' ', '\t', trailer}));
    return std::ranges::all_of(word, is_digit);
}

// Nothing for a word that is no number; the word is passed over all the same.
std::optional<longest> read_number(std::string_view& text, char trailer)
{
    const std::optional<longest> number = text.starts_with('$') ? take_dollar_number(text) : take_decimal_number(text);
    const std::string_view junk = take_while(text, [&](char c) { return !is_space(c) && c != trailer; });
    text = skip_spaces(text);
    return junk.empty() ? number : std::nullopt;
}

} // namespace

std::string_view extract_arg(std::string_view& text)
{
    text = skip_spaces(text);
    return take_front(text, text.size() - skip_to_space(text).size());
}

bool check_for_argument(std::string_view& text, std::string_view word)
{
    return (text.size() == word.size() || is_space(char_at(text, word.size()))) && consume_prefix(text, word);
}

longest parse_number_with_trailer(std::string_view& text, char trailer)
{
    return read_number(text, trailer).value_or(0);
}

longest parse_plain_number(std::string_view& text)
{
    return parse_number_with_trailer(text, '\0');
}

int parse_plain_int(std::string_view& text)
{
    std::string_view digits = text.substr(0, text.size() - skip_to_space(text).size());
    consume_prefix(digits, "-");
    const bool too_many_digits = !digits.empty() && std::ranges::all_of(digits, is_digit) &&
                                 digits.find_first_not_of('0') != std::string_view::npos;
    const longest number = parse_plain_number(text);
    if (!std::in_range<int>(number) || (number == 0 && too_many_digits))
        throw_formatted_error("Value out of range.");
    return static_cast<int>(number);
}

longest number_range::next()
{
    if (!in_range_)
        start_item();
    else
        ++last_;
    run_end_ = in_range_ && last_ > highest_ ? range_end_ : last_;
    if (in_range_ && run_end_ == range_end_)
        skip_range();
    finished_ = rest_.empty();
    return last_;
}

// A hyphen after a word that is no number starts no range: "x -2" is not 0 to 2. A range whose end is no number
// ends at 0, so "3-x" is inverted rather than a lone 3. Digits that no number holds are a word that is no number,
// at either end of a range, and the whole range is that word.
void number_range::start_item()
{
    if (rest_.starts_with('-'))
        throw_formatted_error("negative value");
    const bool first_is_digits = is_digit(char_at(rest_)) && all_digits_up_to(rest_, '-');
    const std::optional<longest> first = read_number(rest_, '-');
    last_ = first.value_or(0);
    last_was_number_ = first.has_value();
    if (!first && first_is_digits && rest_.starts_with('-')) {
        rest_ = skip_spaces(rest_.substr(1));
        read_number(rest_, '\0');
        return;
    }
    if (!first || !rest_.starts_with('-'))
        return;

    after_range_ = skip_spaces(rest_.substr(1));
    const bool end_is_digits = is_digit(char_at(after_range_)) && all_digits_up_to(after_range_, '\0');
    const std::optional<longest> end = read_number(after_range_, '\0');
    if (!end && end_is_digits) {
        last_ = 0;
        last_was_number_ = false;
        rest_ = after_range_;
        return;
    }
    range_end_ = end.value_or(0);
    if (range_end_ < last_)
        throw_formatted_error("inverted range");
    if (!end) {
        last_was_number_ = false;
        rest_ = after_range_;
        return;
    }
    in_range_ = true;
}

void number_range::skip_range()
{
    if (std::exchange(in_range_, false))
        rest_ = after_range_;
    finished_ = rest_.empty();
}

std::string_view first_non_number(std::string_view list)
{
    for (number_range items(list); !items.finished(); items.skip_range()) {
        const std::string_view from_word = items.rest();
        items.next();
        if (!items.last_was_number())
            return from_word;
    }
    return {};
}

void require_number_list(std::string_view list)
{
    if (!first_non_number(list).empty())
        throw_formatted_error("Args must be numbers or '$' variables.");
}

bool number_in_list(std::string_view list, longest number)
{
    if (list.empty())
        return true;
    for (number_range items(list); !items.finished(); items.skip_range()) {
        const longest first = items.next();
        if (first == 0)
            throw_formatted_error("Args must be numbers or '$' variables.");
        if (number == first || (items.in_range() && first < number && number <= items.range_end()))
            return true;
    }
    return false;
}

} // namespace kiv
