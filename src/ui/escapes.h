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

} // namespace kiv
