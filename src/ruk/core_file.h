// What a core file tells about the process that it was taken from.
#pragma once

#include "ruk/types.h"

namespace kiv {

const char* ruk_core_file_failing_command(ruk_file* core); // null when none was recorded
int ruk_core_file_failing_signal(ruk_file* core);
int ruk_core_file_pid(ruk_file* core);
bool ruk_core_file_matches_executable_p(ruk_file* core, ruk_file* executable);

// For a core format's core_file_matches_executable_p: whether the program that the core file names has the
// executable's name, leaving out the directories. What cannot be compared matches.
bool ruk_generic_core_file_matches_executable_p(ruk_file* core, ruk_file* executable);

} // namespace kiv
