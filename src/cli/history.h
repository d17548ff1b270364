// The history of typed commands, which the line editor keeps, and its file.
#pragma once

#include <string>

namespace kiv {

void register_history_commands();

// Reads the file. It runs after the init files, which may have chosen its name and size.
void init_history();

// Writes the file, if the user wants that and it has been read.
void save_history();

void record_in_history(const std::string& line);

// Replaces references such as "!!" if expansion is on. A failure is printed and gives false.
bool expand_history(std::string& line);

} // namespace kiv
