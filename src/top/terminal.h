// The terminal that the debugger and the program may share: whose it is, and in what state each left it.
#pragma once

#include <string_view>

namespace kiv {

struct inferior;

// As "set interactive-mode" says.
bool debugger_has_terminal();

void init_stdin_terminal();

// The terminal operations of a target that runs the program as a child process.
void terminal_init_inferior_pgrp();
void terminal_save_ours();
void terminal_give_to_inferior();
void terminal_take_back();
void terminal_take_back_for_output();
void print_terminal_status(std::string_view args, bool from_tty);

} // namespace kiv
