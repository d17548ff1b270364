// Displaced stepping: moving a thread past a breakpoint by stepping a copy of the instruction in a scratch pad.
#pragma once

#include "common/basic_types.h"
#include "utility/byte_order.h"

#include <span>

namespace kiv {

struct displaced_step_closure;
struct kivarch;
struct ui_file;

// A scratch pad just past the entry point, whose first bytes hold the breakpoint where calls into the program return.
core_addr displaced_step_scratch_at_entry(kivarch* arch);

// What the architecture made for the displaced step in progress in the current process, if its copy is at `address`.
displaced_step_closure* displaced_step_closure_at(core_addr address);

// One line of hexadecimal bytes, for traces.
void dump_bytes(ui_file& out, std::span<const byte> bytes);

void finish_displaced_step_before_detach();

} // namespace kiv
