// "info registers" and its relatives.
#pragma once

#include <string_view>

namespace kiv {

struct frame_record;
struct kivarch;
struct ui_file;

// The default of an architecture's print_registers_info. Register -1 is the general group, or with `all` every one.
void print_registers_default(kivarch* arch, ui_file& out, frame_record* frame, int regnum, bool all);

void info_registers_command(std::string_view args, bool from_tty);

} // namespace kiv
