// The executable file of a program space, and the target that serves memory from it.
#pragma once

#include "target/target_vector.h"

#include <string_view>

namespace kiv {

// An empty name leaves the current program space without an executable.
void exec_file_load(std::string_view file_name, bool from_tty);
void exec_close();

// Loads the executable again if it has changed on disk.
void reopen_exec_file();

// The name of the executable. With none: an error when it is required, else empty.
std::string_view get_exec_file(bool required);

void exec_file_command(std::string_view args, bool from_tty);
void file_command(std::string_view args, bool from_tty);

void set_exec_find_memory_regions(decltype(target_vector::to_find_memory_regions) enumerator);

} // namespace kiv
