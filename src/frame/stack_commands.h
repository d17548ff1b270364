// The commands that show the stack and choose a frame.

#pragma once

#include <string_view>

namespace kiv {

struct frame_record;

// The frame meant by a level or by addresses; the selected frame for an empty text. `no_stack_message` is the error
// for that case when there are no frames.
frame_record* parse_frame_specification(std::string_view text, std::string_view no_stack_message);

void select_frame_command(std::string_view args, bool from_tty);
void return_command(std::string_view args, bool from_tty);
void info_frame_command(std::string_view args, bool from_tty);
void info_locals_command(std::string_view args, bool from_tty);
void info_args_command(std::string_view args, bool from_tty);

} // namespace kiv
