// Ranges, views and concepts: closures over views, the range adaptors' pipes, constrained templates and span.
#include <algorithm>
#include <concepts>
#include <map>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace views_use {

template <std::integral Number>
Number sum_of_squares(std::span<const Number> numbers)
{
    Number sum = 0;
    // The filter runs before the squaring, so odd numbers are never squared: 1, 2, 3, 4 give 4 +
    // 16 = 20.
    for (Number n : numbers | std::views::filter([](Number x) { return x % 2 == 0; }) |
                        std::views::transform([](Number x) { return x * x; }))
        sum += n;
    return sum;
}

// Copies the elements, so the result does not depend on the range's lifetime. A range shorter than
// count is copied whole; count must not be negative.
template <class Range>
requires std::ranges::forward_range<Range>
auto first_few(Range&& range, std::ranges::range_difference_t<Range> count)
{
    std::vector<std::ranges::range_value_t<Range>> result;
    for (auto&& element : range | std::views::take(count))
        result.push_back(element);
    return result;
}

std::vector<std::string> keys(const std::map<std::string, int>& table)
{
    auto names = table | std::views::keys;
    // The view only refers to the table, so the names are copied out, in the map's sorted order.
    // The iterators do not convert to strings, so the braces select the constructor from an
    // iterator pair.
    return {names.begin(), names.end()};
}

// Lengths are in chars. Neighbouring spaces yield an empty piece of length 0, and an empty text
// gives 0; "a few words" gives 5.
int longest_word(std::string_view text)
{
    int longest = 0;
    for (auto word : text | std::views::split(' '))
        longest = std::max(longest, static_cast<int>(std::ranges::distance(word)));
    return longest;
}

void sort_descending(std::vector<int>& values)
{
    std::ranges::sort(values, std::ranges::greater{});
}

// Counts down from count - 1 to 0, so 3 gives 2, 1, 0. A negative count breaks iota's precondition
// that the start can reach the bound.
auto reversed_iota(int count)
{
    std::vector<int> result;
    for (int value : std::views::iota(0, count) | std::views::reverse)
        result.push_back(value);
    return result;
}

template <std::floating_point Real, std::invocable<Real> Function>
Real apply_twice(Function function, Real value)
{
    return function(function(value));
}

} // namespace views_use

int use_ranges()
{
    std::vector<int> values{3, 1, 2};
    views_use::sort_descending(values);
    std::map<std::string, int> table{{"a", 1}};
    const long numbers[] = {1, 2, 3, 4};
    // The element type is given explicitly because it cannot be deduced through the conversion of
    // a vector or an array to a span. The sorted values 3, 2, 1 add 4 here.
    return static_cast<int>(views_use::sum_of_squares<int>(values)) +
           static_cast<int>(views_use::sum_of_squares<long>(numbers)) +
           static_cast<int>(views_use::first_few(values, 2).size() + views_use::keys(table).size()) +
           views_use::longest_word("a few words") + static_cast<int>(views_use::reversed_iota(3).size()) +
           static_cast<int>(views_use::apply_twice([](double x) { return x * 2; }, 1.5));
}
