// Stand-ins for what does not exist yet: the tables of system calls and OS data.
#include "common/errors.h"
#include "target/os_data.h"
#include "target/system_calls.h"
#include "ui/output.h"

namespace kiv {

system_call get_syscall_by_number(int number)
{
    return {.number = number, .name = {}};
}

system_call get_syscall_by_name(std::string_view name)
{
    return {.name = std::string(name)};
}

std::vector<std::string> get_syscall_names()
{
    return {};
}

os_data_table get_os_data_table(std::string_view)
{
    throw_formatted_error("Operating-system data is not supported in this copy of KIV.");
}

void info_os_data_command(std::string_view args, bool)
{
    get_os_data_table(args);
}

} // namespace kiv
