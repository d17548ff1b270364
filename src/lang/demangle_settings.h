// The settings that decide whether and how linker names are shown in source form.
#pragma once

#include <string_view>

namespace kiv {

extern bool demangle;     // "set print demangle"
extern bool asm_demangle; // "set print asm-demangle"

// Does what "set demangle-style NAME" does.
void set_demangling_style(std::string_view name);

// Whether C separates the parts of a name that an old C++ compiler made up.
constexpr bool is_name_marker_char(char c)
{
    return c == '$' || c == '.';
}

} // namespace kiv
