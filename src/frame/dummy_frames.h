// Dummy frames: the places on the stack where calls made by the debugger entered the program.

#pragma once

#include "frame/frame_id.h"
#include "run/saved_state.h"

namespace kiv {

void dummy_frame_push(saved_program_state_ptr caller_state, const frame_id& id);

// Restores the state saved before the call. The dummy frame must exist.
void dummy_frame_pop(const frame_id& id);

// Forgets the dummy frame, if it exists, and restores nothing.
void dummy_frame_discard(const frame_id& id);

} // namespace kiv
