// What other modules need of Go.
#pragma once

#include <optional>
#include <string>

namespace kiv {

// The main function, if the program is written in Go.
std::optional<std::string> go_main_name();

} // namespace kiv
