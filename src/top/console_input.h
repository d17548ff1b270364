// Standard input as a source of events: prompts, line editing, and running each line that arrives.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// Receives each line, or nothing at the end of input.
using line_handler = void (*)(std::optional<std::string> line);

void setup_console_input();
void disable_console_input();

// Takes lines from standard input without editing or interpreting them, as the machine interface does.
void setup_plain_input(line_handler handler);

void display_top_level_prompt();

// Stops and resumes watching standard input, while a program that runs in the background owns the terminal.
void suspend_console_input();
void resume_console_input();

// A synchronous execution command takes the terminal, and gives it back.
void sync_execution_start();
void sync_execution_done();

// Asks for one line while other events are served. Nothing at the end of input.
std::optional<std::string> kiv_readline_wrapper(std::string_view prompt);

// Lets the pager and the questions reach the console.
void connect_console();

// Sets the line editor up, and registers the setting "editing".
void initialize_line_editor();

// After the debugger has been stopped and continued: the prompt whose line it waits for is shown again, once the
// terminal is the debugger's in the foreground.
void show_prompt_again();

// After an exception has abandoned a command: a fresh prompt.
void recover_console_input();

} // namespace kiv
