// Unwinding PowerPC frames: the unwinder of last resort, which reads the function's code, and what the unwinder for
// call-frame information needs to know of the calling convention.

#pragma once

namespace kiv {

struct kivarch;

// Each appends to the unwinders that the architecture already has.
void ppc_add_dwarf_unwinders(kivarch* arch);
void ppc_add_prologue_unwinder(kivarch* arch);

} // namespace kiv
