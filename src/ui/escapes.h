// Backslash escapes, both ways.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kiv {

struct ui_file;

inline bool print_sevenbit_strings = false;

// `text` as it is shown between two `quote` characters (zero for none).
std::string escaped_string(std::string_view text, char quote);
// `text` with its control characters, tab apart, escaped as between quotes: names that come from a program file are
// shown so at the console, where the bytes themselves could move, clear or retitle the user's terminal.
std::string with_visible_controls(std::string_view text);
void print_escaped_string_filtered(std::string_view text, char quote, ui_file& stream);

// A byte of a protocol as a log shows it.
std::string escaped_protocol_byte(unsigned char c);

// What the log of an exchange with a device has written so far. Pieces of one direction run on in one line, which
// ends with a newline in the text; a change of prefix, or a carriage return, starts a new one.
struct exchange_trace_state {
    bool at_line_start = true;
    bool after_carriage_return = false;
    std::string prefix, suffix; // of the line being written
};
inline exchange_trace_state exchange_trace;

// Writes `text`, escaped, to the log as sent or read between `prefix` and `suffix`, "read -->" and "<--" say.
void print_exchange_trace(std::string_view prefix, std::string_view text, std::string_view suffix);

} // namespace kiv
