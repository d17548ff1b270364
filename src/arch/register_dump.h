// The maintenance commands that tabulate the registers of the current thread.

#pragma once

#include "utility/function_ref.h"

#include <string>
#include <string_view>

namespace kiv {

struct regcache;
struct ui_file;

// One of the commands. They differ in the last column of the table, which `cell` fills for each register.
struct register_dump_kind {
    const char* command;
    const char* doc;
    const char* heading;
    std::string (*cell)(regcache*, int regnum);
};

void add_register_dump_commands();
// For a module that knows something more of each register. The kind must live as long as the command.
void add_register_dump_command(const register_dump_kind& kind);

// For maintenance commands that take an optional file name: has `print` write to that file, or to standard output.
void print_to_optional_file(std::string_view file_name, std::string_view command, function_ref<void(ui_file&)> print);

} // namespace kiv
