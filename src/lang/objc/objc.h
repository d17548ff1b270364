// What other modules need of Objective-C.
#pragma once

#include "common/basic_types.h"

#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct kivarch;
struct value;

// The program's selector of that name, or 0.
core_addr lookup_objc_selector(kivarch* arch, std::string_view name);

// A string object made in the running program.
value* value_nsstring(kivarch* arch, std::string_view text);

// When the text starts with a method name or selector, consumes it and gives the names of its implementations.
std::vector<std::string> find_imps(std::string_view& text);

} // namespace kiv
