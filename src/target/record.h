// Process record and replay, as far as the rest of the debugger knows of it.
#pragma once

namespace kiv {

// While set, changes to registers and memory are the debugger's own doing and are kept out of the execution log.
inline bool record_suspended = false;

} // namespace kiv
