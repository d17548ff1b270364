// The names of the target's system calls, from a table that is loaded when it is first needed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct system_call {
    int number = -1;  // -1 when the name is unknown
    std::string name; // empty when the number is unknown
};

system_call get_syscall_by_number(int number);
system_call get_syscall_by_name(std::string_view name);
std::vector<std::string> get_syscall_names();

} // namespace kiv
