// The terminal that the debugger and the program may share: whose it is, and in what state each left it.
#pragma once

namespace kiv {

// As "set interactive-mode" says.
bool debugger_has_terminal();

void init_stdin_terminal();

} // namespace kiv
