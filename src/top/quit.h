// Ending the session.
#pragma once

#include <string_view>

namespace kiv {

// Asks first if a program is alive.
void quit_command(std::string_view args, bool from_tty);
void quit_without_confirmation();

// Kills or detaches from every program, saves the history and exits, with the value of `status_expression` if given.
[[noreturn]] void force_quit(std::string_view status_expression, bool from_tty);
// The same, with the status decided beforehand.
[[noreturn]] void force_quit_with_status(int status, bool from_tty);

} // namespace kiv
