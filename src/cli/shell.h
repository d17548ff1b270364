// The debugger's working directory, and commands of the host.
#pragma once

#include <string_view>

namespace kiv {

void pwd_command(std::string_view args, bool from_tty);
void cd_command(std::string_view args, bool from_tty);
void shell_escape(std::string_view args, bool from_tty);
void make_command(std::string_view args, bool from_tty);

} // namespace kiv
