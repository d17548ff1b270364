// What other modules need of Go.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kiv {

struct symbol;

// The package that a function belongs to, if its name tells.
std::optional<std::string> go_symbol_package_name(const symbol* function);
// The same for a Go function of that linkage name.
std::optional<std::string> go_package_of_function_name(std::string_view name);

// The main function, if the program is written in Go.
std::optional<std::string> go_main_name();

} // namespace kiv
