#include "common/names.h"

#include "utility/text.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace kiv {

case_sensitivity_level case_sensitivity = case_sensitivity_level::on;

namespace {

// The characters at which two names first differ, white space and optional words aside; zero stands for the end of a
// name.
struct difference {
    char a;
    char b;
    std::size_t at_a = 0; // where `a` is in the first name
};

// Where a class key may start a type: at the start of a parameter or a template argument.
bool opens_type(char c)
{
    return c == '(' || c == ',' || c == '<';
}

// Passes over blanks and over the words that either of two names may leave out, from `at`.
std::size_t skip_ignored(std::string_view name, std::size_t at, bool type_may_start)
{
    for (;;) {
        while (is_space(char_at(name, at)))
            ++at;
        const std::size_t word = optional_word_length(name.substr(at), type_may_start);
        if (word == 0)
            return at;
        at += word;
        type_may_start = false;
    }
}

difference first_difference(std::string_view a, std::string_view b, bool fold_case)
{
    // Where both are the same character for character, blanks included, the walk below would go in step; so it starts
    // after that, or at a zero byte there, which ends a name. Names of one scope share long beginnings, which are
    // passed over many bytes at a time. A word that one name leaves out may begin within that stretch, but none spans
    // a bracket or a comma, so the walk starts again at the last of those.
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t same = 0;
    constexpr std::size_t stride = 16;
    while (same + stride <= common && std::memcmp(a.data() + same, b.data() + same, stride) == 0)
        same += stride;
    while (same < common && a[same] == b[same])
        ++same;
    if (const void* zero = same == 0 ? nullptr : std::memchr(a.data(), '\0', same))
        same = static_cast<std::size_t>(static_cast<const char*>(zero) - a.data());
    std::size_t restart = same;
    while (restart > 0 && !opens_type(a[restart - 1]) && a[restart - 1] != '[' && a[restart - 1] != '{')
        --restart;
    if (restart > 0)
        same = restart - 1;
    bool type_may_start = false;
    for (std::size_t i = same, j = same;; ++i, ++j) {
        i = skip_ignored(a, i, type_may_start);
        j = skip_ignored(b, j, type_may_start);
        difference here{char_at(a, i), char_at(b, j), i};
        if (fold_case)
            here = {to_lower(here.a), to_lower(here.b), i};
        if (here.a != here.b || here.a == '\0')
            return here;
        type_may_start = opens_type(here.a);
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

// A name that writes the scopes of default arguments answers only to a name with the same ones; a name without
// them answers to any.
bool default_argument_scopes_differ(std::string_view symbol_name, std::string_view wanted)
{
    constexpr std::string_view scope = "{default arg#";
    std::size_t in_wanted = wanted.find(scope);
    if (in_wanted == std::string_view::npos)
        return false;
    for (std::size_t in_symbol = symbol_name.find(scope);; in_symbol = symbol_name.find(scope, in_symbol + 1),
                     in_wanted = wanted.find(scope, in_wanted + 1)) {
        if (in_symbol == std::string_view::npos || in_wanted == std::string_view::npos)
            return in_symbol != in_wanted;
        const std::size_t symbol_end = symbol_name.find('}', in_symbol), wanted_end = wanted.find('}', in_wanted);
        if (symbol_name.substr(in_symbol, symbol_end - in_symbol) != wanted.substr(in_wanted, wanted_end - in_wanted))
            return true;
    }
}

} // namespace

namespace {

// Of a word known in advance, so that the comparison is a few loads.
template <std::size_t size>
bool starts_with_word(std::string_view text, const char (&word)[size])
{
    return text.size() >= size - 1 && std::memcmp(text.data(), word, size - 1) == 0;
}

template <std::size_t size>
std::size_t class_key_length(std::string_view text, const char (&key)[size])
{
    return starts_with_word(text, key) && is_space(char_at(text, size - 1)) ? size : 0;
}

} // namespace

std::size_t optional_word_length_at(std::string_view text, bool type_may_start)
{
    if (text[0] == '[') {
        const std::size_t close = starts_with_word(text, "[abi:") ? text.find(']') : std::string_view::npos;
        return close == std::string_view::npos ? 0 : close + 1;
    }
    if (text[0] == '{') {
        const std::size_t close = starts_with_word(text, "{default arg#") ? text.find("}::") : std::string_view::npos;
        return close == std::string_view::npos ? 0 : close + 3;
    }
    if (!type_may_start)
        return 0;
    switch (text[0]) {
    case 's': return class_key_length(text, "struct");
    case 'u': return class_key_length(text, "union");
    case 'c': return class_key_length(text, "class");
    case 'e': return class_key_length(text, "enum");
    default: return 0;
    }
}

bool may_hold_optional_words(std::string_view name)
{
    if (name.find("[abi:") != std::string_view::npos || name.find("{default arg#") != std::string_view::npos)
        return true;
    // A class key ends at a blank, in the last letter of "struct", "union", "class" or "enum": most blanks follow a
    // comma or another word.
    for (std::size_t blank = name.find(' '); blank != std::string_view::npos; blank = name.find(' ', blank + 1)) {
        const char last = blank > 0 ? name[blank - 1] : '\0';
        if (last != 't' && last != 'n' && last != 's' && last != 'm')
            continue;
        std::size_t word = blank;
        while (word > 0 && is_alpha(name[word - 1]))
            --word;
        const std::string_view key = name.substr(word, blank - word);
        if (key != "struct" && key != "union" && key != "class" && key != "enum")
            continue;
        std::size_t before = word;
        while (before > 0 && is_space(name[before - 1]))
            --before;
        if (before > 0 && opens_type(name[before - 1]))
            return true;
    }
    return false;
}

std::string without_optional_words(std::string_view name, bool keep_default_argument_scopes)
{
    std::string kept;
    bool type_may_start = false;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t word = optional_word_length(name.substr(at), type_may_start);
        if (word && !(keep_default_argument_scopes && name[at] == '{')) {
            at += word;
            type_may_start = false;
            continue;
        }
        const char c = name[at++];
        kept += c;
        if (!is_space(c))
            type_may_start = opens_type(c);
    }
    return kept;
}

int compare_names_ignoring_space(std::string_view symbol_name, std::string_view wanted)
{
    const difference found = first_difference(symbol_name, wanted, case_sensitivity == case_sensitivity_level::off);
    if (found.b != '\0')
        return 1;
    if (found.a != '\0' && (found.a != '(' || names_something_inside(symbol_name.substr(found.at_a))))
        return 1;
    return default_argument_scopes_differ(symbol_name, wanted);
}

std::string compared_name_head(std::string_view name)
{
    std::string head;
    bool type_may_start = false;
    for (std::size_t at = 0;; ++at) {
        at = skip_ignored(name, at, type_may_start);
        const char c = char_at(name, at);
        if (c == '\0' || c == '(')
            return head;
        head += to_lower(c);
        type_may_start = opens_type(c);
    }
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
