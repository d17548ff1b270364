// The maintenance commands that tabulate the registers of the current thread.

#pragma once

#include "utility/function_ref.h"

#include <string_view>

namespace kiv {

struct ui_file;

void add_register_dump_commands();

// For maintenance commands that take an optional file name: has `print` write to that file, or to standard output.
void print_to_optional_file(std::string_view file_name, std::string_view command, function_ref<void(ui_file&)> print);

} // namespace kiv
