// The terminal that the debugger and the program may share: whose it is, and in what state each left it.
#pragma once

#include <optional>
#include <string>

namespace kiv {

struct inferior;

// As "set interactive-mode" says.
bool debugger_has_terminal();

void init_stdin_terminal();

// Another process group has the terminal on standard input in the foreground.
bool debugger_in_background();

// Before the debugger reads or changes the terminal's modes. A debugger in the background waits, stopped as the system
// stops a reader there, until its process group has the terminal in the foreground; the first time that it has, the
// modes that the terminal has then become the debugger's own. Nothing is waited for where the system would stop no
// reader: a terminal that is not the controlling one, SIGTTIN ignored or held back, or a process group that no shell
// looks after.
void wait_for_terminal_foreground();

// The modes that the terminal on standard input has now, as the serial-line layer holds them; empty where it is none.
std::string terminal_modes_now();

// Gives the terminal MODES that the user has chosen meanwhile: they become the debugger's own, which it goes back to
// whenever it has the terminal again.
void adopt_terminal_modes(const std::string& modes);

// For a target that starts the program as a process of the host on a terminal of its own.
//
// The terminal that the next run is to have, and, in the new process, making it that process's standard streams; a
// failure there ends the new process with status 1.
void remember_inferior_tty_name(std::optional<std::string> name);
void open_inferior_terminal_in_child();
// Gives the name to the current inferior and forgets it for the next run.
void record_inferior_terminal_name();
// While a program that is attached to, or that has a terminal of its own, runs, an interrupt typed at ours goes on to
// its process, which the host knows by HOST_PROCESS.
void install_interrupt_passthrough(int host_process);
void remove_interrupt_passthrough();
void copy_inferior_terminal_info(inferior* to, inferior* from);

// The "terminal" entry of the info list, "set interactive-mode", and the terminal operations of a program that
// shares ours.
void register_terminal_commands();

} // namespace kiv
