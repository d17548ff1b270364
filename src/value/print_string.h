// Printing characters and strings, and reading strings from the target.
#pragma once

#include "value/print_settings.h"
#include "value/value.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kiv {

struct ui_file;

// One character, escaped for use between `quote` characters, which the caller prints.
void emit_generic_char(int character, type* character_type, ui_file& stream, char quote, std::string_view charset);

struct string_style {
    char quote = '"';
    bool c_terminator = true; // a final NUL is not shown
    bool force_ellipsis = false;
};

// `bytes` holds all the characters of the string.
void print_generic_string(ui_file& stream, type* character_type, std::span<const byte> bytes, std::string_view charset,
                          string_style style, const value_print_settings& settings);

// The leading characters up to and including the first NUL; all of them when there is none.
std::span<const byte> string_up_to_nul(std::span<const byte> bytes, unsigned width);

struct target_characters {
    std::vector<byte> bytes;
    int error = 0; // of the read that ended the string early
};

// At most `fetch_limit` characters of `width` bytes. Without a length the string ends with its NUL, which is kept.
target_characters read_target_string(core_addr address, std::optional<unsigned> length, unsigned width,
                                     unsigned fetch_limit);

// Reads a string and prints it through the current language; an empty `charset` leaves the choice to the language.
// Returns the number of characters read.
int val_print_string(type* character_type, std::string_view charset, core_addr address, std::optional<unsigned> length,
                     ui_file& stream, const value_print_settings& settings);

} // namespace kiv
