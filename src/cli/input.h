// Where command lines come from, and reading one while a command waits for it.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// Standard input, or the file being sourced. Null while a user-defined command runs.
extern std::FILE* current_input_stream;

// The line that an empty line repeats.
inline std::string saved_command_line;

// Counts the lines of the file being sourced.
inline int source_line_number = 0;

inline std::string top_level_prompt = "(kiv) ";

inline const std::string& current_prompt()
{
    return top_level_prompt;
}

// Whether a person can be asked something.
bool input_from_terminal();

// Joins continued lines and keeps the history. With `repeat` an empty line stands for the saved one. Nothing at the
// end of input.
std::optional<std::string> read_command_line(std::string_view prompt, bool repeat, std::string_view annotation_suffix);

// The record that frames console input for a front end ("pre-", "" or "post-" and the suffix); empty if none is due.
std::string input_annotation(std::string_view stage, std::string_view suffix);
void annotate_input(std::string_view stage, std::string_view suffix);

// One line as it stands, without editing.
std::optional<std::string> read_line_plain(std::string_view prompt);
std::optional<std::string> read_stream_line(std::FILE* stream);

// One character, or EOF. An interrupt while it waits raises the quit exception.
int read_input_character(std::FILE* stream);

// What the terminal behind `descriptor` has for a read now, without waiting: a character, EOF at its end or on a
// failure, or nothing when no key waits, as when an interrupt has emptied the input since a wait found some.
std::optional<int> take_terminal_character(int descriptor);

// Turns a line as it was typed into the command to run: the "server " prefix, history and repetition.
// Nothing if history expansion failed.
std::optional<std::string> accept_input_line(std::string line, bool repeat);

// Executes a line that was just read, unless it is a comment, and then the commands of the breakpoints at which it
// stopped.
void execute_input_line(std::string_view line);

// Reads and executes the lines of `stream` to its end.
void execute_command_file(std::FILE* stream);

} // namespace kiv
