// Printing a target description as the C source of a function that builds it.

#pragma once

#include <string_view>

namespace kiv {

struct target_desc;

// The function is named after the XML file that the description came from.
void print_description_as_source(const target_desc& description, std::string_view file_name);

} // namespace kiv
