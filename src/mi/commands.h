// The table of commands. A handler prints its results to the current structured output, and fails by raising an error.
#pragma once

#include "mi/parse.h"

namespace kiv {

// It has either a handler or a console command.
struct mi_command_row {
    std::string_view name; // without the "-"
    void (*handler)(const mi_parsed_command& command) = nullptr;
    std::string_view cli_command;
    bool passes_arguments = false;
};

const mi_command_row* mi_lookup(std::string_view name);

#define KIV_MI_COMMAND(name, handler) void mi_cmd_##handler(const mi_parsed_command& command);
#define KIV_MI_CONSOLE(name, command, passes)
#include "mi/commands.def"
#undef KIV_MI_COMMAND
#undef KIV_MI_CONSOLE

// Runs a console command on a handler's behalf.
void mi_execute_cli_command(std::string_view cli_command, std::string_view args = {});

// Makes it current, with a live thread of its own if it has one.
void mi_switch_to_inferior(struct inferior* group);

// How much of a variable is to be shown. Simple values are those of everything but arrays, structures and unions.
enum print_values_mode { PRINT_NO_VALUES, PRINT_ALL_VALUES, PRINT_SIMPLE_VALUES };

// Nothing for a word that names no mode.
std::optional<print_values_mode> mi_parse_print_values(std::string_view word);

// The type may be null.
bool mi_print_value_p(struct type* variable_type, print_values_mode mode);

} // namespace kiv
