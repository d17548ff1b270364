// What the debugger says of itself. The notices, the licence and the address for reports are settings of the build.
#pragma once

namespace kiv {

struct ui_file;

// Without a final newline.
void print_version_banner(ui_file& stream);

const char* bug_report_address();

} // namespace kiv
