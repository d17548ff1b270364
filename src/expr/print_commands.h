// What other modules need of the commands print, output, x, display and printf.
#pragma once

#include "common/basic_types.h"

#include <string_view>

namespace kiv {

struct ui_file;
struct kivarch;

void output_command(std::string_view args, bool from_tty);

// Formats `"FORMAT", ARG, ...` as the printf command does.
void ui_printf(std::string_view text, ui_file& stream);

// Makes the address the default of the next "x", and the value of $_.
void set_next_address(kivarch* arch, core_addr address);

// "=> " for the selected frame's pc, else three blanks.
std::string_view pc_marker_prefix(core_addr address);

// Shows every enabled auto-display that is in scope.
void do_displays();

// The program stopped while a display was being evaluated: showing it again would stop it again.
void display_disable_current();
void display_delete_all();

} // namespace kiv
