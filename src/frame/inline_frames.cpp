#include "frame/inline_frames.h"

#include "arch/register_cache.h"
#include "common/errors.h"
#include "frame/frame_record.h"
#include "run/thread.h"
#include "symtab/address_map.h"
#include "symtab/block.h"
#include "symtab/symbol.h"

#include <algorithm>

namespace kiv {

namespace {

// It holds only while the thread stays at that pc.
struct inline_state {
    ptid thread;
    core_addr saved_pc;
    int skipped_frames;
};

std::vector<inline_state> inline_states;

// The bodies of the inlined functions that contain the address, innermost first.
std::vector<const block*> inlined_blocks_at(core_addr address)
{
    std::vector<const block*> bodies;
    for (const block* scope = block_for_pc(address); scope && scope->superblock; scope = scope->superblock)
        if (block_is_inlined(scope))
            bodies.push_back(scope);
    return bodies;
}

inline_state* find_inline_frame_state(ptid thread)
{
    auto state = std::ranges::find(inline_states, thread, &inline_state::thread);
    if (state == inline_states.end())
        return nullptr;
    if (regcache_read_pc(get_thread_regcache(thread)) == state->saved_pc)
        return &*state;
    inline_states.erase(state);
    return nullptr;
}

// Scattered code can be entered at the start of any of its ranges.
bool is_entry_point(core_addr pc, const block* body)
{
    if (body->start == pc)
        return true;
    const blockvector* blocks = blockvector_for_pc(pc);
    if (!blocks->map)
        return false;
    const auto* before = static_cast<const block*>(addrmap_find(blocks->map, pc - 1));
    return !before || !block_contained_in(before, body);
}

class inline_unwinder final : public frame_unwinder {
public:
    constexpr inline_unwinder() : frame_unwinder(INLINE_FRAME) {}

    // The frame is an inline one if an inlined block is left that no frame further in stands for.
    bool sniffer(frame_record* frame, frame_cache_slot&) const override
    {
        auto depth = std::ssize(inlined_blocks_at(get_frame_address_in_block(frame)));
        return depth > 0 && depth > frame_inlined_callees(frame);
    }

    frame_id this_id(frame_record* frame, frame_cache_slot&) const override
    {
        const symbol* function = get_frame_function(frame);
        KIV_ASSERT(function);

        // Code inlined into the outermost frame, which has no stack address, still needs an identity of its own.
        frame_id id = get_frame_id(get_prev_frame_1(frame));
        id.stack_addr_p = true;
        id.code_addr = function->function_block->start;
        id.code_addr_p = true;
        id.inline_depth++;
        return id;
    }

    // Not by way of a lazy value: that would need this frame's identity, which is made from the caller's.
    value* prev_register(frame_record* frame, frame_cache_slot&, int regnum) const override
    {
        return get_frame_register_value(frame, regnum);
    }
};

} // namespace

const frame_unwinder& inline_frame_unwinder()
{
    static constexpr inline_unwinder unwinder;
    return unwinder;
}

void skip_inline_frames(ptid thread)
{
    const core_addr pc = regcache_read_pc(get_thread_regcache(thread));
    int count = 0;
    for (const block* body : inlined_blocks_at(pc)) {
        if (!is_entry_point(pc, body))
            break;
        count++;
    }

    clear_inline_frame_state(thread);
    if (count == 0)
        return;
    inline_states.push_back({thread, pc, count});
    reinit_frame_cache();
}

void step_into_inline_frame(ptid thread)
{
    inline_state* state = find_inline_frame_state(thread);
    KIV_ASSERT(state && state->skipped_frames > 0);
    state->skipped_frames--;
    reinit_frame_cache();
}

int inline_skipped_frames(ptid thread)
{
    // The symbols may have been read anew since the stop.
    const inline_state* state = find_inline_frame_state(thread);
    return state ? std::min(state->skipped_frames, static_cast<int>(inlined_blocks_at(state->saved_pc).size())) : 0;
}

symbol* inline_skipped_symbol(ptid thread)
{
    int hidden = inline_skipped_frames(thread);
    KIV_ASSERT(hidden > 0);
    return inlined_blocks_at(find_inline_frame_state(thread)->saved_pc)[hidden - 1]->function;
}

void clear_inline_frame_state(ptid filter)
{
    std::erase_if(inline_states, [&](const inline_state& state) { return ptid_match(state.thread, filter); });
}

int frame_inlined_callees(frame_record* frame)
{
    int count = 0;
    for (frame_record* callee = get_next_frame(frame); callee; callee = get_next_frame(callee), count++)
        if (get_frame_type(callee) != INLINE_FRAME)
            return count;
    return frame->detached ? count : count + inline_skipped_frames(inferior_ptid);
}

} // namespace kiv
