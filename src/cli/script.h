// Bodies of command lines, as "while", "if", user-defined commands and breakpoints have them: reading, printing and
// executing.
#pragma once

#include "utility/function_ref.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct ui_out;

enum class control_kind { simple, loop_break, loop_continue, while_loop, if_else, commands, python, while_stepping };

struct command_line;
using command_lines = std::vector<command_line>;

struct command_line {
    control_kind kind = control_kind::simple;

    // The command; the condition of "while" and "if"; the arguments of "commands"; the whole "while-stepping" line.
    std::string line;

    command_lines body;
    std::optional<command_lines> else_body;
};

// Gives the next line, or nothing at the end of input.
using script_line_reader = function_ref<std::optional<std::string>()>;

// Sees the text of each line as it is read, and may refuse it with an error.
using script_line_validator = function_ref<void(std::string_view line)>;

// These read up to "end". Without `parse_commands` the lines are kept as they are. An ill-formed body gives nothing,
// after a warning; the caller then keeps what it had.
std::optional<command_lines> read_command_lines(std::string_view introduction, bool from_tty, bool parse_commands,
                                                script_line_validator validator = nullptr);
std::optional<command_lines> read_command_lines_from(script_line_reader reader, bool parse_commands,
                                                     script_line_validator validator = nullptr);

// Reads the body of a control line that was typed as a command.
std::optional<command_line> read_typed_control_command(control_kind kind, std::string_view args);

// The line as it would be typed, without its body.
std::string command_line_text(const command_line& node);

void print_command_lines(ui_out& uiout, const command_lines& lines, int depth);

enum class control_result { next, loop_break, loop_continue, invalid };

control_result execute_control_command(const command_line& node);

// The same without tracing the line itself.
control_result execute_control_command_quietly(const command_line& node);

// Runs a "commands" line of a body, with the lines nested in it; the breakpoint module fills it in.
inline control_result (*execute_commands_control)(std::string_view args, const command_line& node) = nullptr;

void while_command(std::string_view args, bool from_tty);
void if_command(std::string_view args, bool from_tty);

} // namespace kiv
