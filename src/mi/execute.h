// From a line of input to its one result record.
#pragma once

#include <string>
#include <string_view>

namespace kiv {

class mi_out;

// What the notifications need to know of the command that is running.
struct mi_command_state {
    std::string token;
    bool proceeded = false;                // it has resumed the program
    bool running_record_printed = false;   // "^running" was its answer
    bool suppress_breakpoint_events = false; // its own answer tells what became of the breakpoints
};

inline mi_command_state mi_current_command;

void mi_execute_line(std::string_view line, mi_out& output);

// The time since the last command began, as a last field for its records; empty unless timings are on.
std::string mi_timing_field();

} // namespace kiv
