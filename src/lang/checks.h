// What the language registry needs of the range, type and case settings. The levels themselves are in language.h.
#pragma once

namespace kiv {

void add_check_commands();

// The three settings, each under a heading.
void print_check_settings();

} // namespace kiv
