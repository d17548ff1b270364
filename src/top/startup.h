// From the program's arguments to the first prompt.
#pragma once

#include <string>
#include <vector>

namespace kiv {

// The whole debugger. It returns, with a failing status, only if it could not start.
int kiv_main(std::vector<std::string> arguments);

// Brings every module into being, once. No interpreter is current yet.
void initialize_debugger();

} // namespace kiv
