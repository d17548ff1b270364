// The interface by which a program announces the code that it generates while it runs.
#pragma once

namespace kiv {

struct kivarch;

void jit_after_exec();
void jit_breakpoint_re_set();
void jit_event_handler(kivarch* arch);

} // namespace kiv
