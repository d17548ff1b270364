// What run control needs to know of PowerPC code: the breakpoint instruction, sequences that must not be stepped
// through, the repairs after a displaced step, and trampolines.

#pragma once

#include "arch/arch_types.h"

#include <optional>

namespace kiv {

struct frame_record;

std::span<const byte> rs6000_breakpoint_from_pc(kivarch* arch, core_addr& pc);

// A trap between a load-reserve and its store-conditional would make the store fail every time, so such a sequence is
// run as a whole, up to breakpoints at its exits. False if the frame is not at the start of one.
bool rs6000_software_single_step(frame_record* frame);

bool rs6000_displaced_step_hw_singlestep(kivarch* arch, displaced_step_closure* closure);

// After the copy at `to` has been executed, makes the registers look as if the original at `from` had been.
void rs6000_displaced_step_fixup(kivarch* arch, displaced_step_closure* closure, core_addr from, core_addr to,
                                 regcache* registers);

bool rs6000_in_solib_return_trampoline(kivarch* arch, core_addr pc, const char* name);

// Where the trampoline at the pc leads, or 0.
core_addr rs6000_skip_trampoline_code(frame_record* frame, core_addr pc);

// Where a longjmp whose first instruction the frame is at will land: the place that the run-time's setjmp saved in
// the buffer that r3 points at. Nothing when that cannot be read.
std::optional<core_addr> ppc_get_longjmp_target(frame_record* frame);

} // namespace kiv
