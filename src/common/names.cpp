#include "common/names.h"

#include "utility/text.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace kiv {

case_sensitivity_level case_sensitivity = case_sensitivity_level::on;

namespace {

// The characters at which two names first differ, white space aside; zero stands for the end of a name.
struct difference {
    char a;
    char b;
    std::size_t at_a = 0; // where `a` is in the first name
};

difference first_difference(std::string_view a, std::string_view b, bool fold_case)
{
    // Where both are the same character for character, blanks included, the walk below would go in step; so it starts
    // after that, or at a zero byte there, which ends a name. Names of one scope share long beginnings, which are
    // passed over many bytes at a time.
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t same = 0;
    constexpr std::size_t stride = 16;
    while (same + stride <= common && std::memcmp(a.data() + same, b.data() + same, stride) == 0)
        same += stride;
    while (same < common && a[same] == b[same])
        ++same;
    if (const void* zero = same == 0 ? nullptr : std::memchr(a.data(), '\0', same))
        same = static_cast<std::size_t>(static_cast<const char*>(zero) - a.data());
    for (std::size_t i = same, j = same;; ++i, ++j) {
        while (is_space(char_at(a, i)))
            ++i;
        while (is_space(char_at(b, j)))
            ++j;
        difference here{char_at(a, i), char_at(b, j), i};
        if (fold_case)
            here = {to_lower(here.a), to_lower(here.b), i};
        if (here.a != here.b || here.a == '\0')
            return here;
    }
}

// The end of a name sorts first and a parameter list next, which keeps a function's overloads together.
int rank(char c)
{
    return c == '\0' ? -2 : c == '(' ? -1 : c;
}

// Whether what follows a function's name, from the parenthesis that opens its parameter list, goes on to name
// something in the function, such as a local class's method: that is no name of the function itself.
bool names_something_inside(std::string_view rest)
{
    int depth = 0;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '(')
            ++depth;
        else if (rest[i] == ')' && --depth == 0)
            return rest.substr(i + 1).find("::") != std::string_view::npos;
    }
    return false;
}

} // namespace

int compare_names_ignoring_space(std::string_view symbol_name, std::string_view wanted)
{
    const difference found = first_difference(symbol_name, wanted, case_sensitivity == case_sensitivity_level::off);
    if (found.b != '\0')
        return 1;
    return found.a != '\0' && (found.a != '(' || names_something_inside(symbol_name.substr(found.at_a)));
}

int compare_names_ordered(std::string_view a, std::string_view b)
{
    for (bool fold_case : {true, false})
        if (const difference found = first_difference(a, b, fold_case); found.a != found.b)
            return rank(found.a) < rank(found.b) ? -1 : 1;
    return 0;
}

int producer_compiler_version(std::string_view producer)
{
    if (!consume_prefix(producer, "Zelk "))
        return -1;
    take_while(producer, [](char c) { return !is_digit(c); });
    const int major = leading_integer(take_while(producer, is_digit));
    if (!consume_prefix(producer, ".") || !is_digit(char_at(producer)) || major < 4)
        return -1;
    return major == 4 ? leading_integer(producer) : INT_MAX;
}

} // namespace kiv
