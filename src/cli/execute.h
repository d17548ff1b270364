// Executing a command line.
#pragma once

#include "value/value.h"

#include <string>
#include <string_view>

namespace kiv {

void execute_command_line(std::string_view line, bool from_tty);

// Surrounds every command, of any interpreter: the values that it makes are freed when it ends.
class command_execution_scope {
public:
    command_execution_scope();

private:
    scoped_value_mark temporaries_;
};

// Warns, once, when the selected frame is not in the current language.
void check_frame_language_change();

} // namespace kiv
