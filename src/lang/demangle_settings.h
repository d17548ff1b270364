// The settings that decide whether and how linker names are shown in source form.
#pragma once

#include "lang/language_number.h"
#include "utility/demangle/demangle.h"

#include <string_view>

namespace kiv {

struct ui_file;

extern bool demangle;     // "set print demangle"
extern bool asm_demangle; // "set print asm-demangle"

// Does what "set demangle-style NAME" does.
void set_demangling_style(std::string_view name);

// Prints a name of that language, demangled if the setting says so and it can be.
void filtered_print_symbol_name(ui_file& stream, std::string_view name, language_number language,
                                demangle_options options);

// Whether C separates the parts of a name that an old C++ compiler made up.
constexpr bool is_name_marker_char(char c)
{
    return c == '$' || c == '.';
}

} // namespace kiv
