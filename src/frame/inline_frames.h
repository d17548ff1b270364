// Frames for inlined functions. At a stop on the first instruction of inlined code its frames are hidden, so that
// stepping can enter them one at a time.

#pragma once

#include "common/ptid.h"

namespace kiv {

struct frame_record;
struct symbol;

// Hides the inline frames whose code starts at the thread's pc.
void skip_inline_frames(ptid thread);

// Reveals one hidden frame.
void step_into_inline_frame(ptid thread);

int inline_skipped_frames(ptid thread);

// The function of the outermost hidden frame.
symbol* inline_skipped_symbol(ptid thread);

// For one thread, all threads of a process, or all threads.
void clear_inline_frame_state(ptid filter);

// How many inline frames, hidden or not, stand directly inside this frame.
int frame_inlined_callees(frame_record* frame);

} // namespace kiv
