// Echoing commands as they are executed, for "set trace-commands" and "source -v".
#pragma once

#include <string_view>

namespace kiv {

inline bool trace_commands = false;
inline bool source_verbose = false;

// Each level of nested execution adds a "+".
inline int command_nest_depth = 1;

void print_command_trace(std::string_view line);

} // namespace kiv
