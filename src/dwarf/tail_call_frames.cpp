// The unwinder of the artificial frames of tail calls.
#include "dwarf/tail_call_frames.h"

#include "arch/kivarch.h"
#include "common/errors.h"
#include "dwarf/call_graph.h"
#include "dwarf/entry_values.h"
#include "dwarf/frame_unwinder.h"
#include "dwarf/settings.h"
#include "frame/frame_values.h"
#include "symtab/source_position.h"
#include "symtab/symtab.h"

#include <unordered_map>

namespace kiv {
namespace {

// By bottom frame. It is never destroyed, since the frame cache may be thrown away during exit.
auto& chains_in_use()
{
    static auto& chains = *new std::unordered_map<const frame_record*, const tail_call_frame_cache*>;
    return chains;
}

struct tail_call_frame {
    const tail_call_frame_cache* chain;
    int level; // 0 is the innermost
};

class tail_call_frame_unwinder final : public frame_unwinder {
public:
    constexpr tail_call_frame_unwinder() : frame_unwinder(TAIL_CALL_FRAME) {}

    // A tail call may be made from an inlined function, so there can be inline frames between the artificial ones.
    bool sniffer(frame_record* frame, frame_cache_slot& cache) const override
    {
        if (chains_in_use().empty())
            return false;
        int level = 0;
        frame_record* inner = get_next_frame(frame);
        for (; inner && (get_frame_type(inner) == INLINE_FRAME || frame_unwinder_is(inner, this));
             inner = get_next_frame(inner))
            level += get_frame_type(inner) == TAIL_CALL_FRAME;

        const auto found = chains_in_use().find(inner);
        if (found == chains_in_use().end() || level >= found->second->chain_levels())
            return false;
        cache.emplace<tail_call_frame>(found->second, level);
        return true;
    }

    // They all share the stack address of the bottom frame.
    frame_id this_id(frame_record* frame, frame_cache_slot& cache) const override
    {
        const auto [chain, level] = *cache.get<tail_call_frame>();
        frame_id id = get_frame_id(chain->bottom());
        id.code_addr = get_frame_pc(frame);
        id.code_addr_p = true;
        id.inline_depth = chain->chain_levels() - level;
        return id;
    }

    value* prev_register(frame_record* frame, frame_cache_slot& cache, int regnum) const override
    {
        const auto [chain, level] = *cache.get<tail_call_frame>();
        value* pretended = chain->pretended_register(frame, level, regnum);
        return pretended ? pretended : frame_unwind_got_register(frame, regnum, regnum);
    }

    kivarch* prev_arch(frame_record*, frame_cache_slot& cache) const override
    {
        return get_frame_arch(cache.get<tail_call_frame>()->chain->bottom());
    }
};

constexpr tail_call_frame_unwinder unwinder;

// The certain calls, innermost first.
std::vector<core_addr> pretended_pcs(const tail_call_chain& chain)
{
    std::vector<core_addr> pcs;
    const std::size_t length = chain.sites.size();
    for (std::size_t index = length; index-- > 0;)
        if (index < chain.callers || index >= length - chain.callees)
            pcs.push_back(call_site_pc(*chain.sites[index]));
    return pcs;
}

// Most code has no call sites, and the search would take an exception to say so, for every frame.
bool may_have_call_site(core_addr return_address)
{
    const symtab* table = find_pc_symtab(return_address - 1);
    return table && table->call_sites;
}

} // namespace

tail_call_frame_cache::tail_call_frame_cache(frame_record* bottom, std::vector<core_addr> pcs,
                                             std::optional<stack_pointers> stack)
    : bottom_(bottom), pcs_(std::move(pcs)), stack_(stack)
{
    chains_in_use()[bottom_] = this;
}

tail_call_frame_cache::~tail_call_frame_cache()
{
    chains_in_use().erase(bottom_);
}

value* tail_call_frame_cache::pretended_register(frame_record* frame, int level, int regnum) const
{
    kivarch* arch = get_frame_arch(frame);
    if (regnum == kivarch_pc_regnum(arch))
        return frame_unwind_got_address(frame, regnum, pcs_[level + 1]);
    if (regnum != kivarch_sp_regnum(arch) || !stack_)
        return nullptr;
    const bool caller_is_real = level + 1 == chain_levels();
    return frame_unwind_got_address(
        frame, regnum,
        caller_is_real ? stack_->caller_sp : cfi_frame_cfa(frame) - static_cast<core_addr>(stack_->cfa_sp_offset));
}

void dwarf2_tailcall_sniffer_first(frame_record* frame, frame_cache_slot& slot, std::optional<longest> cfa_sp_offset)
{
    const core_addr pc = get_frame_address_in_block(frame);
    try {
        // Not frame_unwind_pc, which would remember the real caller's pc as that of the next frame out.
        kivarch* caller_arch = frame_unwind_arch(frame);
        const core_addr caller_pc = kivarch_unwind_pc(caller_arch, frame);
        if (!entry_values_debug && !may_have_call_site(caller_pc))
            return;
        const std::optional<tail_call_chain> chain = call_site_find_chain(caller_arch, caller_pc, pc);
        if (!chain || chain->sites.empty())
            return;

        std::optional<tail_call_frame_cache::stack_pointers> stack;
        if (const int sp = kivarch_sp_regnum(caller_arch); cfa_sp_offset && sp >= 0)
            stack = {*cfa_sp_offset, static_cast<core_addr>(frame_unwind_register_unsigned(frame, sp))};
        std::vector<core_addr> pcs = pretended_pcs(*chain);
        pcs.push_back(caller_pc);
        slot.emplace<tail_call_frame_cache>(frame, std::move(pcs), stack);
    } catch (const error_exception& failure) {
        trace_entry_value_failure(failure);
    }
}

const frame_unwinder* tail_call_unwinder()
{
    return &unwinder;
}

} // namespace kiv
