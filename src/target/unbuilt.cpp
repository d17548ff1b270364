// Stand-ins for what does not exist yet: the tables of system calls.
#include "common/errors.h"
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

} // namespace kiv
