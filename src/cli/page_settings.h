// The settings of the screen: its size, pagination, and how strings show 8-bit characters.
#pragma once

namespace kiv {

// Also asks the terminal for its size.
void register_page_settings();

} // namespace kiv
