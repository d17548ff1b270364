// The unwinders that go by call-frame information.
#include "dwarf/frame_unwinder.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "common/errors.h"
#include "common/scope_guard.h"
#include "dwarf/diagnostics.h"
#include "dwarf/expression.h"
#include "dwarf/frame_program.h"
#include "dwarf/tail_call_frames.h"
#include "frame/frame_record.h"
#include "frame/unwinder.h"
#include "symtab/objfile.h"
#include "target/memory.h"
#include "value/scalars.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace kiv {
namespace {

void default_init_reg(kivarch* arch, int regnum, cfi_reg_rule& rule, frame_record*)
{
    if (regnum == kivarch_pc_regnum(arch))
        rule.kind = CFI_RULE_RA;
    else if (regnum == kivarch_sp_regnum(arch))
        rule.kind = CFI_RULE_CFA;
}

struct architecture_hooks {
    cfi_init_reg_hook init_reg = default_init_reg;
    cfi_adjust_regnum_hook adjust_regnum = nullptr;
    cfi_signal_frame_hook is_signal_frame = nullptr;
};

const data_key<kivarch, architecture_hooks> hooks_key;

architecture_hooks& hooks_of(kivarch* arch)
{
    return hooks_key.get_or_create(arch);
}

bool is_signal_frame_by_architecture(frame_record* frame)
{
    kivarch* arch = get_frame_arch(frame);
    const cfi_signal_frame_hook hook = hooks_of(arch).is_signal_frame;
    return hook && hook(arch, frame);
}

class frame_callbacks final : public dwarf_expr_callbacks {
public:
    explicit frame_callbacks(frame_record* frame) : frame_(frame) {}

    core_addr read_reg(int dwarf_reg) override
    {
        kivarch* arch = get_frame_arch(frame_);
        const int regnum = require_dwarf_register(arch, dwarf_reg);
        byte contents[MAX_REGISTER_SIZE];
        get_frame_register(frame_, regnum, contents);
        return unpack_pointer(register_type(arch, regnum), contents);
    }

    void read_mem(core_addr address, std::span<byte> buffer) override { read_memory(address, buffer); }

private:
    frame_record* frame_;
};

core_addr evaluate_in_frame(std::span<const byte> expression, const dwarf2_fde& fde, frame_record* frame,
                            core_addr initial, bool initial_on_stack)
{
    const scoped_value_mark temporaries;
    frame_callbacks callbacks(frame);
    dwarf_expr_context context(
        {get_frame_arch(frame), fde.cie->address_size, std::nullopt, fde.text_offset(), &callbacks});
    context.push_address(initial, initial_on_stack);
    context.evaluate(expression);
    return context.result_address("unwound register");
}

// The rules that hold in one frame. A function saves few of the architecture's many registers, so only those are
// stored, and the presets of the others are asked for as they are needed.
class cfi_frame_cache {
public:
    explicit cfi_frame_cache(frame_record* frame) : frame_(frame), arch_(get_frame_arch(frame))
    {
        // For a frame that has called, not the return address: if the call never returns, other code follows it.
        const core_addr pc = get_frame_address_in_block(frame);
        fde_ = dwarf2_frame_find_fde(pc);
        KIV_ASSERT(fde_ != nullptr);

        cfi_state state(*fde_, arch_, pc);
        note_entry_stack_offset(state, pc);
        state.run_to(pc);
        if (compute_cfa(state))
            keep_rules(state);
    }

    core_addr cfa() const { return cfa_; }
    frame_stop_reason stop_reason() const { return stop_reason_; }

    // This unwinds registers, so the cache must be in its slot by now.
    void find_tail_calls()
    {
        if (stop_reason_ == frame_stop_reason::none)
            dwarf2_tailcall_sniffer_first(frame_, tail_calls_, entry_cfa_sp_offset_);
    }

    value* prev_register(int regnum)
    {
        if (const auto* tail_calls = tail_calls_.get<tail_call_frame_cache>())
            if (value* pretended = tail_calls->pretended_register(frame_, -1, regnum))
                return pretended;
        const cfi_reg_rule rule = rule_of(regnum);
        return apply(rule.kind == CFI_RULE_RA ? return_address_rule_ : rule, regnum);
    }

private:
    struct register_rule {
        int regnum;
        cfi_reg_rule rule;
    };

    // The frames of tail calls need to know where the stack pointer was when the function was entered.
    void note_entry_stack_offset(cfi_state& state, core_addr pc)
    {
        const std::optional<core_addr> entry = get_frame_func_if_available(frame_);
        if (!entry)
            return;
        state.run_to(std::min(*entry, pc));
        const cfi_rule_set& rules = state.rules();
        if (rules.cfa_rule == CFA_RULE_REG_OFFSET &&
            dwarf_reg_to_regnum(arch_, rules.cfa_reg) == kivarch_sp_regnum(arch_))
            entry_cfa_sp_offset_ = rules.cfa_offset;
    }

    bool compute_cfa(const cfi_state& state)
    {
        const cfi_rule_set& rules = state.rules();
        if (rules.cfa_rule == CFA_RULE_NONE)
            throw_formatted_error("Unknown CFA rule.");
        try {
            if (rules.cfa_rule == CFA_RULE_EXPRESSION)
                cfa_ = evaluate_in_frame(rules.cfa_expression, *fde_, frame_, 0, false);
            else
                cfa_ =
                    frame_callbacks(frame_).read_reg(rules.cfa_reg) + static_cast<core_addr>(state.cfa_displacement());
            return true;
        } catch (const error_exception& failure) {
            if (failure.code != error_code::not_available)
                throw;
            stop_reason_ = frame_stop_reason::unavailable;
            return false;
        }
    }

    void keep_rules(const cfi_state& state)
    {
        const cfi_rule_set& rules = state.rules();
        const std::span<register_rule> kept = frame_obstack().make_array<register_rule>(rules.columns.size());
        std::size_t count = 0;
        for (const auto& [dwarf_reg, rule] : rules.columns)
            if (const auto regnum = dwarf_reg_to_regnum(arch_, dwarf_reg); regnum && rule.kind != CFI_RULE_UNSPECIFIED)
                kept[count++] = {*regnum, rule};
        own_rules_ = kept.first(count);

        // Without a rule, the return address is still in the register that the call put it in.
        const int column = fde_->cie->return_address_register;
        return_address_rule_ = rules.rule_of(column);
        if (return_address_rule_.kind == CFI_RULE_UNSPECIFIED || return_address_rule_.kind == CFI_RULE_SAME_VALUE)
            return_address_rule_ = {.kind = CFI_RULE_SAVED_REG, .reg = column};
        if (return_address_rule_.kind == CFI_RULE_UNDEFINED)
            stop_reason_ = frame_stop_reason::outermost;

        if (complaints_are_shown() && !rules.columns.empty())
            complain_of_unspecified(rules.columns.back().dwarf_reg, state.pc());
    }

    // Once for each register, however many columns stand for it. A register without a name is none that this
    // architecture shows, and nothing is missing for it.
    void complain_of_unspecified(int last_column, core_addr pc) const
    {
        constexpr int highest_plausible_column = 4096;
        std::vector<bool> told(static_cast<std::size_t>(kivarch_num_cooked_regs(arch_)));
        for (int column = 0; column <= std::min(last_column, highest_plausible_column); ++column) {
            const auto regnum = dwarf_reg_to_regnum(arch_, column);
            if (!regnum || told[*regnum] || rule_of(*regnum).kind != CFI_RULE_UNSPECIFIED)
                continue;
            told[*regnum] = true;
            if (const std::string_view name = kivarch_register_name(arch_, *regnum); !name.empty())
                complaint("incomplete CFI data; unspecified registers (e.g., %s) at 0x%x", name, pc);
        }
    }

    cfi_reg_rule rule_of(int regnum) const
    {
        // Where two columns stand for one register, the later counts.
        for (auto own = own_rules_.rbegin(); own != own_rules_.rend(); ++own)
            if (own->regnum == regnum)
                return own->rule;
        cfi_reg_rule preset;
        if (stop_reason_ != frame_stop_reason::unavailable)
            hooks_of(arch_).init_reg(arch_, regnum, preset, frame_);
        return preset;
    }

    value* apply(const cfi_reg_rule& rule, int regnum) const
    {
        const auto offset = static_cast<core_addr>(rule.offset);
        const auto computed = [&] { return evaluate_in_frame(rule.expression, *fde_, frame_, cfa_, true); };
        switch (rule.kind) {
        case CFI_RULE_UNSPECIFIED:
        case CFI_RULE_SAME_VALUE: return frame_unwind_got_register(frame_, regnum, regnum);
        case CFI_RULE_UNDEFINED: return frame_unwind_got_optimized(frame_, regnum);
        case CFI_RULE_SAVED_OFFSET: return frame_unwind_got_memory(frame_, regnum, cfa_ + offset);
        case CFI_RULE_SAVED_EXP: return frame_unwind_got_memory(frame_, regnum, computed());
        case CFI_RULE_SAVED_REG:
            return frame_unwind_got_register(frame_, regnum, require_dwarf_register(arch_, rule.reg));
        case CFI_RULE_VAL_OFFSET: return frame_unwind_got_constant(frame_, regnum, cfa_ + offset);
        case CFI_RULE_VAL_EXP: return frame_unwind_got_constant(frame_, regnum, computed());
        case CFI_RULE_FN: return rule.function(frame_, regnum);
        case CFI_RULE_CFA: return frame_unwind_got_address(frame_, regnum, cfa_);
        case CFI_RULE_CFA_OFFSET: return frame_unwind_got_address(frame_, regnum, cfa_ + offset);
        case CFI_RULE_RA_OFFSET:
            return frame_unwind_got_address(frame_, regnum,
                                            value_as_address(apply(return_address_rule_, regnum)) + offset);
        default: KIV_INTERNAL_ERROR("Unknown register rule.");
        }
    }

    frame_record* frame_;
    kivarch* arch_;
    const dwarf2_fde* fde_ = nullptr;
    core_addr cfa_ = 0;
    frame_stop_reason stop_reason_ = frame_stop_reason::none;
    std::span<const register_rule> own_rules_;
    cfi_reg_rule return_address_rule_;
    std::optional<longest> entry_cfa_sp_offset_;
    frame_cache_slot tail_calls_;
};

cfi_frame_cache& dwarf2_frame_cache(frame_record* frame, frame_cache_slot& slot)
{
    return slot.empty() ? slot.emplace<cfi_frame_cache>(frame) : *slot.get<cfi_frame_cache>();
}

// The account of a normal frame that its sniffers share; null where the information cannot give one.
const cfi_frame_cache* described_normal_frame(frame_record* frame)
{
    frame_cache_slot& described = frame->described_cache;
    if (described.empty()) {
        if (!dwarf2_frame_find_fde(get_frame_address_in_block(frame)))
            return nullptr;
        try {
            described.emplace<cfi_frame_cache>(frame);
        } catch (const error_exception&) {
            return nullptr; // whoever unwinds by the information will report why
        }
    }
    return described.get<cfi_frame_cache>();
}

class cfi_unwinder final : public frame_unwinder {
public:
    using frame_unwinder::frame_unwinder;

    bool sniffer(frame_record* frame, frame_cache_slot& slot) const override
    {
        const dwarf2_fde* fde = dwarf2_frame_find_fde(get_frame_address_in_block(frame));
        if (!fde)
            return false;
        if (fde->cie->is_signal_frame || is_signal_frame_by_architecture(frame))
            return type == SIGTRAMP_FRAME;
        if (type != NORMAL_FRAME)
            return false;

        // Tail calls change who the caller seems to be, so they must be known before anyone asks.
        scope_exit undo([&] {
            slot.clear();
            frame->described_cache.clear();
        });
        slot = frame->described_cache;
        dwarf2_frame_cache(frame, slot).find_tail_calls();
        undo.release();
        return true;
    }

    frame_stop_reason stop_reason(frame_record* frame, frame_cache_slot& slot) const override
    {
        return dwarf2_frame_cache(frame, slot).stop_reason();
    }

    frame_id this_id(frame_record* frame, frame_cache_slot& slot) const override
    {
        const cfi_frame_cache& cache = dwarf2_frame_cache(frame, slot);
        if (cache.stop_reason() != frame_stop_reason::none)
            return outer_frame_id;
        return frame_id_build(cache.cfa(), get_frame_func(frame));
    }

    value* prev_register(frame_record* frame, frame_cache_slot& slot, int regnum) const override
    {
        return dwarf2_frame_cache(frame, slot).prev_register(regnum);
    }
};

constexpr cfi_unwinder normal_unwinder(NORMAL_FRAME);
constexpr cfi_unwinder signal_unwinder(SIGTRAMP_FRAME);

} // namespace

void dwarf2_frame_set_init_reg(kivarch* arch, cfi_init_reg_hook hook)
{
    hooks_of(arch).init_reg = hook;
}

void dwarf2_frame_set_signal_frame_p(kivarch* arch, cfi_signal_frame_hook hook)
{
    hooks_of(arch).is_signal_frame = hook;
}

void dwarf2_frame_set_adjust_regnum(kivarch* arch, cfi_adjust_regnum_hook hook)
{
    hooks_of(arch).adjust_regnum = hook;
}

int dwarf2_frame_adjust_regnum(const dwarf2_cie& cie, ulongest number)
{
    kivarch* arch = objfile_arch(cie.section->file);
    const auto bounded = static_cast<int>(std::min<ulongest>(number, INT_MAX));
    const cfi_adjust_regnum_hook adjust = hooks_of(arch).adjust_regnum;
    return adjust ? adjust(arch, bounded, cie.section->is_eh_frame) : bounded;
}

void dwarf2_append_unwinders(kivarch* arch)
{
    frame_unwind_append_unwinder(arch, tail_call_unwinder());
    frame_unwind_append_unwinder(arch, &normal_unwinder);
    frame_unwind_append_unwinder(arch, &signal_unwinder);
}

core_addr cfi_frame_cfa(frame_record* frame)
{
    while (frame && get_frame_type(frame) == INLINE_FRAME)
        frame = get_prev_frame_1(frame);
    if (!frame || (!frame_unwinder_is(frame, &normal_unwinder) && !frame_unwinder_is(frame, tail_call_unwinder())))
        throw_formatted_error("can't compute CFA for this frame");

    // The identity of a frame without a caller has no stack address, though the frame may well have a CFA.
    if (const frame_id id = get_frame_id(frame); id.stack_addr_p)
        return id.stack_addr;
    const cfi_frame_cache cache(frame);
    if (cache.stop_reason() == frame_stop_reason::unavailable)
        throw_error(error_code::not_available,
                    "can't compute CFA for this frame: required registers or memory are unavailable");
    return cache.cfa();
}

std::optional<core_addr> cfi_cfa_of(frame_record* frame)
{
    KIV_ASSERT(get_frame_type(frame) == NORMAL_FRAME);
    const cfi_frame_cache* cache = described_normal_frame(frame);
    if (cache && cache->stop_reason() == frame_stop_reason::none)
        return cache->cfa();
    return std::nullopt;
}

} // namespace kiv
