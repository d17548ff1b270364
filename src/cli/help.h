// Printing the documentation of commands.
#pragma once

#include "cli/command.h"

namespace kiv {

struct ui_file;

// The first line of `doc`, up to its first full stop or comma.
void print_doc_line(ui_file& stream, std::string_view doc);

// The commands of a list that `selector` chooses, with a heading and hints. A prefix command that is typed alone
// passes its own list, its words ("info ") and `command_class::none`.
void help_list(const command_list& list, std::string_view prefix, command_class selector, ui_file& stream);

void help_command(std::string_view args, bool from_tty);
void apropos_command(std::string_view args, bool from_tty);

} // namespace kiv
