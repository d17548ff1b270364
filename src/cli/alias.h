// The "alias" command.
#pragma once

#include <string_view>

namespace kiv {

void alias_command(std::string_view args, bool from_tty);

} // namespace kiv
