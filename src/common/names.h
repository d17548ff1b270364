// Comparing symbol names as lookups need it: white space does not count, "f(int)" answers to "f", and a C++ name is the
// same with or without the tags of its ABI ("f[abi:cxx11](int)") and the keywords that may start its parameters' and
// template arguments' types ("f(union U)").
#pragma once

#include <string>
#include <string_view>

namespace kiv {

enum class case_sensitivity_level { on, off };

// Whether letter case counts in name search: "set case-sensitive", which follows the current language until it is set.
extern case_sensitivity_level case_sensitivity;

// The length of a word at the start of `text` that a name may hold or leave out: an ABI's tag or the scope of a
// default argument ("{default arg#1}::") anywhere, or a class key with its blank where a type may start (after "(",
// "," or "<"); 0 for none.
std::size_t optional_word_length_at(std::string_view text, bool type_may_start);
// Most places start none, which their first letter tells.
inline std::size_t optional_word_length(std::string_view text, bool type_may_start)
{
    const char c = text.empty() ? '\0' : text[0];
    if (c == '[' || (c == '{' && text.size() > 1 && text[1] == 'd') || (type_may_start && (c == 's' || c == 'u' || c == 'c' || c == 'e')))
        return optional_word_length_at(text, type_may_start);
    return 0;
}
// Whether the name holds such a word; the name without them, or without all but the scopes of default arguments.
bool may_hold_optional_words(std::string_view name);
std::string without_optional_words(std::string_view name, bool keep_default_argument_scopes = false);

// 0 when `symbol_name` answers to `wanted`. Letter case counts as `case_sensitivity` says.
int compare_names_ignoring_space(std::string_view symbol_name, std::string_view wanted);

// The characters of the name that compare_names_ignoring_space compares, in lower case, up to the parenthesis that
// opens a parameter list: a symbol's name that answers to the wanted one has the same.
std::string compared_name_head(std::string_view name);

// -1, 0 or 1: an order in which the names that answer to one search lie together.
int compare_names_ordered(std::string_view a, std::string_view b);

// The minor version of a "Zelk" compiler 4; the largest int for a later one; -1 for anything else.
int producer_compiler_version(std::string_view producer);

} // namespace kiv
