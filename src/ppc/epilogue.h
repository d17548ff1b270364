// Telling from the code around a pc whether the function's frame exists there.

#pragma once

#include "common/basic_types.h"

#include <optional>

namespace kiv {

struct kivarch;
struct ppc_prologue_data;

// Whether the pc is in an epilogue, past the point where the stack pointer is restored.
bool rs6000_in_function_epilogue_p(kivarch* arch, core_addr pc);

// What the code that follows a pc relies on.
struct ppc_frame_outlook {
    bool has_frame;     // r1 points at the function's own frame, not at its caller's
    bool lr_clobbered;  // the return address has left the link register
    int lr_holder = -1; // and is in this general register, about to be stored
};

// Follows the code from the pc to the next call or return, given what is known of the prologue up to the pc.
// Nothing if the way is too long or cannot be followed.
std::optional<ppc_frame_outlook> ppc_look_ahead(kivarch* arch, core_addr pc, const ppc_prologue_data& prologue);

} // namespace kiv
