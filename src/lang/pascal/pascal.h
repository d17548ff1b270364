// What other modules need of Pascal.
#pragma once

#include <optional>
#include <string>

namespace kiv {

// The main program, if it is written in Pascal.
std::optional<std::string> pascal_main_name();

} // namespace kiv
