// The command "save kiv-index".
#pragma once

#include <string_view>

namespace kiv {

// Writes, for each object file, a file that can be added to it as its .kiv_index section.
void save_kiv_index_command(std::string_view args, bool from_tty);

} // namespace kiv
