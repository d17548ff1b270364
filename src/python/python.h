// The scripting language, which this build does not have: every way into it says so.
#pragma once

#include <cstdio>
#include <string_view>

namespace kiv {

struct command_line;

[[noreturn]] void eval_python_from_control_command(const command_line& node);

// The error has the code `unsupported`, on which "source" falls back to reading commands.
[[noreturn]] void source_python_script(std::FILE* stream, std::string_view name);

} // namespace kiv
