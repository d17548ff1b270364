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

// The table's file, relative to the data directory; the name is not copied.
void set_xml_syscall_file_name(const char* name);

// The first lookup loads the table, and warns once when there is none.
system_call get_syscall_by_number(int number);
system_call get_syscall_by_name(std::string_view name);
std::vector<std::string> get_syscall_names();

} // namespace kiv
