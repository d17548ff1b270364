// The conditions and command lists of breakpoints.
#pragma once

#include <string_view>

namespace kiv {

struct breakpoint;

// Empty text makes it unconditional. When the text does not parse, the old condition stays.
void set_breakpoint_condition(breakpoint* b, std::string_view text, bool from_tty);

} // namespace kiv
