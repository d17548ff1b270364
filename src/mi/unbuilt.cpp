// The commands for trace experiments and for Ada tasks, neither of which exists yet.
#include "common/errors.h"
#include "mi/commands.h"

namespace kiv {
namespace {

[[noreturn]] void refuse(const mi_parsed_command& command)
{
    throw_error(error_code::unsupported, "Undefined mi command: %s (missing implementation)", command.name);
}

} // namespace

void mi_cmd_ada_task_info(const mi_parsed_command& command)
{
    refuse(command);
}

void mi_cmd_trace_define_variable(const mi_parsed_command& command)
{
    refuse(command);
}

void mi_cmd_trace_find(const mi_parsed_command& command)
{
    refuse(command);
}

void mi_cmd_trace_list_variables(const mi_parsed_command& command)
{
    refuse(command);
}

void mi_cmd_trace_save(const mi_parsed_command& command)
{
    refuse(command);
}

void mi_cmd_trace_start(const mi_parsed_command& command)
{
    refuse(command);
}

void mi_cmd_trace_status(const mi_parsed_command& command)
{
    refuse(command);
}

void mi_cmd_trace_stop(const mi_parsed_command& command)
{
    refuse(command);
}

} // namespace kiv
