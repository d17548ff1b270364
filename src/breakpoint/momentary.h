// What the files of this folder share about the debugger's own breakpoints.
#pragma once

#include "breakpoint/breakpoint.h"

namespace kiv {

// Stops a local watchpoint's frame from returning unnoticed.
breakpoint* make_watchpoint_scope_breakpoint(kivarch* arch, core_addr return_address, const frame_id& caller);

// Gives the record a location at the address and the next internal number, and puts it on the chain.
breakpoint* make_internal_breakpoint(std::unique_ptr<breakpoint> b, core_addr address);

// The breakpoints on overlay loading, and the disabled ones on longjmp, std::terminate and the exception unwinder,
// from which momentary ones are copied. This replaces them all, as is needed whenever the symbols change.
void create_master_breakpoints();

// When a called function's dummy frame has been popped, the current thread's breakpoint at its return goes.
void delete_call_return_breakpoint(const frame_id& dummy);

} // namespace kiv
