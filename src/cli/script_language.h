// The scripting language to which command files and canned commands hand over what is written in it. Its module fills
// in the record when it is registered.
#pragma once

#include <cstdio>
#include <string_view>

namespace kiv {

struct command_line;

struct script_language_ops {
    void (*eval_from_control_command)(const command_line& node);
    // An error with the code `unsupported` makes "source" read the file as commands instead.
    void (*source_script)(std::FILE* stream, std::string_view name);
};

void set_python_language(const script_language_ops* ops);
const script_language_ops& python_language();

} // namespace kiv
