// The registration of this folder's commands and settings, one function for each file that has any.
#pragma once

#include "cli/command.h"

#include <string_view>

namespace kiv {

// Registers a command whose arguments are those of "break", and adds their description to its help.
void add_location_command(std::string_view name, command_handler handler, std::string_view summary);

void register_break_commands();
void register_catch_commands();
void register_command_list_commands();
void register_condition_command();
void register_condition_evaluation_setting();
void register_dprintf_commands();
void register_editing_commands();
void register_listing_commands();
void register_ranged_breakpoint_command();
void register_save_commands();
void register_syscall_catchpoints();
void register_tracepoint_commands();
void register_watch_commands();

} // namespace kiv
