// Stand-ins for what does not exist yet: the core-file target, the tables of system calls, OS data, and the auxiliary
// vector, which no target of this system supplies.
#include "common/errors.h"
#include "target/auxv.h"
#include "target/core_file.h"
#include "target/os_data.h"
#include "target/system_calls.h"
#include "target/target_vector.h"
#include "ui/output.h"

namespace kiv {

namespace {

void refuse_core_file(std::string_view, bool)
{
    throw_formatted_error("Core files are not supported in this copy of KIV.");
}

void report_no_core_file(target_vector*, std::string_view, bool from_tty)
{
    if (from_tty)
        filtered_printf("No core file now.\n");
}

target_vector missing_core_target = {.to_open = refuse_core_file, .to_detach = report_no_core_file};

} // namespace

target_vector* core_target = &missing_core_target;

std::optional<core_addr> target_auxv_search(target_vector*, core_addr)
{
    return std::nullopt;
}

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
