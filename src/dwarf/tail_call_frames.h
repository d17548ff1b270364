// A function that ends in a tail call leaves no frame on the stack. Where the call sites show for certain that it was
// there, it gets an artificial frame between the real callee, the bottom frame, and the real caller.
#pragma once

#include "frame/unwinder.h"

#include <optional>
#include <vector>

namespace kiv {

// The artificial frames above one bottom frame, in whose unwinder's cache it lives.
class tail_call_frame_cache {
public:
    // The stack pointers on entry to the bottom frame's function and after its return.
    struct stack_pointers {
        longest cfa_sp_offset; // the first is so far below the CFA
        core_addr caller_sp;
    };

    // `pcs` has one for each artificial frame, innermost first, and then that of the real caller.
    tail_call_frame_cache(frame_record* bottom, std::vector<core_addr> pcs, std::optional<stack_pointers> stack);
    ~tail_call_frame_cache();
    tail_call_frame_cache(const tail_call_frame_cache&) = delete;
    tail_call_frame_cache& operator=(const tail_call_frame_cache&) = delete;

    frame_record* bottom() const { return bottom_; }
    int chain_levels() const { return static_cast<int>(pcs_.size()) - 1; }

    // The pc or the stack pointer of the caller of `frame`, which is the artificial frame of that level, or for level
    // -1 the bottom frame. Null for the other registers, which no tail call is known to have changed.
    value* pretended_register(frame_record* frame, int level, int regnum) const;

private:
    frame_record* bottom_;
    std::vector<core_addr> pcs_;
    std::optional<stack_pointers> stack_;
};

// Looks for tail calls above a real frame, whose registers must be ready to be unwound. If there are any it puts a
// tail_call_frame_cache into the slot.
void dwarf2_tailcall_sniffer_first(frame_record* frame, frame_cache_slot& slot, std::optional<longest> cfa_sp_offset);

const frame_unwinder* tail_call_unwinder();

} // namespace kiv
