// The frame record, for the modules of this folder alone.

#pragma once

#include "frame/unwinder.h"

namespace kiv {

// An address that is worked out at most once, and may turn out to be unavailable.
struct cached_address {
    bool computed = false;
    std::optional<core_addr> address;
};

// Everything but the links is found on first use and then kept.
struct frame_record {
    int level = 0; // -1 for a sentinel
    program_space* pspace = nullptr;
    address_space* aspace = nullptr;
    bool detached = false; // it belongs to a chain that starts at addresses given by the user

    frame_record* next = nullptr; // inward; a sentinel is its own next frame
    frame_record* prev = nullptr;
    bool prev_p = false; // the caller has been looked for, even if none was found
    frame_stop_reason stop_reason = frame_stop_reason::none;

    const frame_unwinder* unwind = nullptr;
    frame_cache_slot prologue_cache;
    const frame_base_finder* base = nullptr;
    frame_cache_slot base_cache;
    std::optional<frame_id> this_id;
    // The call-frame information's account of the frame as a normal one, made once though several unwinders ask for
    // it while they sniff, the last of them being the one that goes by it.
    frame_cache_slot described_cache;

    // These describe the caller. They are kept here because this frame's unwinder is what finds them.
    kivarch* prev_arch = nullptr;
    cached_address prev_pc;
    cached_address prev_func;
};

// The frame's unwinder, found first if need be.
const frame_unwinder& unwinder_of(frame_record* frame);

// The unwinders that every architecture has.
const frame_unwinder& dummy_frame_unwinder();
const frame_unwinder& inline_frame_unwinder();

// Attaches the unwinder that reads the registers of the innermost frame from a register cache.
void make_sentinel(frame_record* frame, regcache* registers);

// The form used in traces.
std::string frame_to_string(const frame_record* frame);

// The innermost frame of the same chain that has been found to have this frame's identity; perhaps the frame itself.
frame_record* first_frame_with_same_id(frame_record* frame);

} // namespace kiv
