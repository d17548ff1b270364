// The line-editing library, driven one character at a time. No code of the debugger runs beneath it except
// completion: a finished line is handed over after the library has returned.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kiv {

void configure_line_editor();

// Shows the prompt and takes over the terminal, dropping any unfinished line.
void begin_edited_line(std::string_view prompt);

// Gives the terminal back, if a line is being edited.
void abandon_edited_line();

bool is_editing_line();

struct edited_line {
    std::optional<std::string> text; // nothing at the end of input
};

// Reads the character that is waiting. If that finishes the line, the terminal has been given back.
std::optional<edited_line> feed_line_editor();

// After the debugger has been stopped and continued: the terminal is made ready for editing again, once it is the
// debugger's in the foreground, and the line being edited is shown again.
void prepare_edited_line_again();

// After "operate-and-get-next": fills the line just begun with the next entry of the history.
void recall_requested_history_entry();

} // namespace kiv
