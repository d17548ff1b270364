// The conditions and command lists of breakpoints.
#pragma once

#include "cli/script.h"

#include <string_view>

namespace kiv {

struct breakpoint;

// Shared by the breakpoints that have it and by the stops at which it is still to run.
struct counted_command_line {
    // Whether it begins by asking that the stop be not announced.
    bool is_silent() const;

    command_lines lines;
};

// Empty text makes it unconditional. When the text does not parse, the old condition stays.
void set_breakpoint_condition(breakpoint* b, std::string_view text, bool from_tty);

// Refuses lines that do not suit the kind of breakpoint.
void breakpoint_set_commands(breakpoint* b, command_lines lines);

// Null when it has none.
const command_lines* breakpoint_commands(const breakpoint* b);

// Executes a "commands" node of a script.
control_result commands_from_control_command(std::string_view args, const command_line& node);

} // namespace kiv
