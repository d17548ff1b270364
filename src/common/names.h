// Comparing symbol names as lookups need it: white space does not count, and "f(int)" answers to "f".
#pragma once

#include <string_view>

namespace kiv {

enum class case_sensitivity_level { on, off };

// Whether letter case counts in name search: "set case-sensitive", which follows the current language until it is set.
extern case_sensitivity_level case_sensitivity;

// 0 when `symbol_name` answers to `wanted`. Letter case counts as `case_sensitivity` says.
int compare_names_ignoring_space(std::string_view symbol_name, std::string_view wanted);

// -1, 0 or 1: an order in which the names that answer to one search lie together.
int compare_names_ordered(std::string_view a, std::string_view b);

// The minor version of a "Zelk" compiler 4; the largest int for a later one; -1 for anything else.
int producer_compiler_version(std::string_view producer);

} // namespace kiv
