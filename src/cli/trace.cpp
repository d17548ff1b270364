/*
 * Prints a command line behind its nesting marks when either trace flag is set.
 */
#include "cli/trace.h"

#include "ui/output.h"

namespace kiv {

void print_command_trace(std::string_view line)
{
    if (trace_commands || source_verbose)
        filtered_printf("%s%s\n", std::string(static_cast<std::size_t>(command_nest_depth), '+'), line);
}

} // namespace kiv
