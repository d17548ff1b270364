// The demangler for the styles that came before the Itanium ABI. Private to the library.
#pragma once

#include "utility/demangle/demangle.h"

namespace kiv {

// The options name the style.
std::optional<std::string> old_demangle_internal(std::string_view mangled, demangle_options options);

} // namespace kiv
