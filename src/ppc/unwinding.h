// Unwinding PowerPC frames: the unwinder of last resort, which reads the function's code, the one of frames that are
// being torn down, and what the unwinder for call-frame information needs to know of the calling convention.

#pragma once

#include "common/basic_types.h"

namespace kiv {

struct kivarch;

// Each appends to the unwinders that the architecture already has.
void ppc_add_dwarf_unwinders(kivarch* arch);
void ppc_add_prologue_unwinder(kivarch* arch);

// Puts the unwinder of frames in their epilogue ahead of those appended.
void ppc_add_epilogue_unwinder(kivarch* arch);

// Puts the unwinder of the frame that a handler of a signal returns into ahead of all others.
void ppc_add_signal_trampoline_unwinder(kivarch* arch);

// Whether the innermost frame stands at the pc, in an epilogue that its call-frame information does not describe.
bool ppc_in_undescribed_epilogue(core_addr pc);

} // namespace kiv
