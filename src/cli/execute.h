// Executing a command line.
#pragma once

#include "value/value.h"

#include <string>
#include <string_view>

namespace kiv {

// The parts of running a command that belong to the modules above the command line. Each module fills in its own at
// start-up; one that is left empty is skipped.
struct command_hooks {
    void (*scope_entered)() = nullptr;                     // run control: in non-stop mode cached memory is stale
    void (*line_starting)(std::string_view line) = nullptr; // the target may log the line
    void (*line_failed)() = nullptr;   // the breakpoints: the commands of the stop that the program is at are dropped
    void (*line_finished)() = nullptr; // the languages: a warning if the selected frame is in another language
    void (*input_line_finished)() = nullptr; // the breakpoints: the commands of that stop run
};
inline command_hooks command_execution_hooks;

void execute_command_line(std::string_view line, bool from_tty);

// Surrounds every command, of any interpreter: the values that it makes are freed when it ends.
class command_execution_scope {
public:
    command_execution_scope();

private:
    scoped_value_mark temporaries_;
};

} // namespace kiv
