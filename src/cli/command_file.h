// Command files: "source", the init files and the scripts of object files.
#pragma once

#include "utility/process.h"

#include <optional>
#include <string>
#include <string_view>

namespace kiv {

enum class script_extension_mode { off, soft, strict };

inline script_extension_mode script_extension = script_extension_mode::soft;

struct open_script {
    file_ptr stream;
    std::string full_name;
};

// Looks in the current directory and, if asked, along the source path. On failure errno tells why.
std::optional<open_script> find_and_open_script(std::string_view name, bool search_path);

// An error in the file is passed on with the file's name and line in front.
void script_from_file(std::FILE* stream, std::string_view name);

// Runs a file that is open: as the scripting language where the name says so and the language is there, else as
// commands.
void source_open_script(std::FILE* stream, std::string_view name);

// An init file: one that cannot be opened is passed over in silence, as one that is not there.
void source_script(std::string_view name, bool from_tty);
// "source": a file that cannot be opened is an error, from a script as when typed.
void source_command(std::string_view args, bool from_tty);

} // namespace kiv
