// The commands for Ada tasks, which do not exist yet.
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

} // namespace kiv
