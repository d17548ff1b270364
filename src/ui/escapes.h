// Backslash escapes, both ways.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kiv {

struct kivarch;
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

// Reads what follows a backslash and returns the target character that it stands for: 0 at the end of the text, and
// nothing for an escaped newline.
std::optional<int> parse_escape_sequence(kivarch* arch, std::string_view& text);

} // namespace kiv
