// Executing a command line.
#pragma once

#include "value/value.h"

#include <string>
#include <string_view>

namespace kiv {

// The parts of running a command that belong to the modules above the command line. Each module fills in its own at
// start-up; one that is left empty is skipped.
struct command_hooks {
    // As a command's scope is entered. Run control: in non-stop mode other threads may have written to memory.
    void (*scope_entered)() = nullptr;
    // Before a line runs. The target may keep a log of them.
    void (*line_starting)(std::string_view line) = nullptr;
    // When a line ends in an error or a quit. The breakpoints: the commands of the last stop are not run.
    void (*line_failed)() = nullptr;
    // After a line ran. The languages: a warning if the selected frame is not in the current one.
    void (*line_finished)() = nullptr;
    // After a line that was read as input ran. The breakpoints: the commands of the last stop run.
    void (*input_line_finished)() = nullptr;
};
inline command_hooks command_execution_hooks;

void execute_command_line(std::string_view line, bool from_tty);

// Runs the line in batch mode with everything that it prints, on any of the five output streams, collected rather
// than shown. The streams are put back, also when the command fails, whose error is passed on.
std::string execute_command_to_string(std::string_view line, bool from_tty);

// Surrounds every command, of any interpreter: the values that it makes are freed when it ends.
class command_execution_scope {
public:
    command_execution_scope();

private:
    scoped_value_mark temporaries_;
};

} // namespace kiv
