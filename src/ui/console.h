// What the pager and the questions ask of the console that reads the user's input. The top level fills this in at
// start-up; until then nothing is paged and no question is put to anyone.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

struct console_hooks {
    bool (*pages_output)() = nullptr;         // whether the top-level interpreter is one whose output is paged
    bool (*input_from_terminal)() = nullptr;  // whether the user is there to answer a question
    int (*read_character)(std::FILE* stream) = nullptr; // the next character of an answer, or EOF
    std::optional<std::string> (*read_line)(std::string_view prompt) = nullptr; // through the line editor
    void (*cancel_command_repeat)() = nullptr; // an empty line after the pause must not run the command again
};

inline console_hooks console;

} // namespace kiv
