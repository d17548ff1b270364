// Commands that the user defines, and the hooks that they can be.
#pragma once

#include "cli/command.h"

namespace kiv {

inline int max_user_call_depth = 1024;

bool in_user_command();

void execute_user_command(cmd_list_element& command, std::string_view args);
void execute_cmd_pre_hook(cmd_list_element& command);
void execute_cmd_post_hook(cmd_list_element& command);

// `line` with "$arg0" to "$arg9" and "$argc" replaced for the innermost running user-defined command.
std::string insert_args(std::string_view line);

void define_command(std::string_view args, bool from_tty);
void document_command(std::string_view args, bool from_tty);
void show_user(std::string_view args, bool from_tty);

} // namespace kiv
