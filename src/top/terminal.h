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

// For starting the program on a terminal of its own: before, in and after the making of its process.
void remember_inferior_tty_name(std::string_view name);
void open_inferior_terminal_in_child();
void record_inferior_terminal_name();

// While waiting for a program that does not share our terminal, an interrupt is passed on to it.
void install_interrupt_passthrough();
void remove_interrupt_passthrough();

void copy_inferior_terminal_info(inferior* to, inferior* from);

} // namespace kiv
