// The D language: the C grammar and printers, D's symbol names, and its dynamic arrays.
#pragma once

#include "lang/language.h"

#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// The dotted name of a D symbol, as "pkg.module.name()".
std::optional<std::string> d_demangle(std::string_view mangled, demangle_options options);

void d_val_print(const value_view& object, ui_file& stream, int recurse, const value_print_settings& options);

} // namespace kiv
