// The "/FMT" of the commands print, output, x and display, and the examining of memory that they share.
#pragma once

#include "common/basic_types.h"

#include <string_view>

namespace kiv {

struct kivarch;
struct ui_file;
struct value;
struct value_print_settings;

struct format_spec {
    longest count = 1; // as given: the units that an address space holds are more than an int counts
    char format_letter = 0;
    char size_letter = 0; // b, h, w, g, or a for the size of a pointer
    bool raw_flag = false;
};

// The letter of the last "print/FMT" or "x"; each takes it as its default.
extern char last_format_letter;

// Consumes the letters that follow the "/", and the blanks after them.
format_spec decode_format(std::string_view& text, char default_format, char default_size);

// The user's print settings with the letters applied.
value_print_settings settings_for_format(const format_spec& format);

// Also moves the address at which "x" goes on to just after the value.
void print_formatted(value* v, char size, const value_print_settings& settings, ui_file& stream);

void do_examine(const format_spec& format, kivarch* arch, core_addr address);

} // namespace kiv
