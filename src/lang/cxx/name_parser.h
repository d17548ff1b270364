// Parsing C++ names in source form into the demangler's component trees, and printing them back.
#pragma once

#include "utility/demangle/component.h"

#include <optional>
#include <string>
#include <string_view>

namespace kiv {

class obstack;

// The tree is made in POOL and points into TEXT. Trees of one pool may be grafted onto each other.
// Returns null for what is no name, type or function, and then says why in MESSAGE, if given.
demangle_component* cp_demangled_name_to_comp(std::string_view text, obstack& pool, std::string* message = nullptr);

// The canonical spelling; none for a null or misshapen tree.
std::optional<std::string> cp_comp_to_string(const demangle_component* tree);

} // namespace kiv
