#include "ppc/unwinding.h"

#include "arch/register_cache.h"
#include "arch/target_integers.h"
#include "common/errors.h"
#include "dwarf/frame_unwinder.h"
#include "frame/function_lookup.h"
#include "frame/saved_registers.h"
#include "frame/unwinder.h"
#include "ppc/epilogue.h"
#include "ppc/instruction.h"
#include "ppc/prologue.h"
#include "ppc/registers.h"
#include "target/memory.h"

namespace kiv {

namespace {

// How far into a function a prologue that does not open it is looked for.
constexpr core_addr max_prologue_distance = 1024;

struct rs6000_frame_cache_record {
    core_addr base = 0;       // the caller's stack pointer
    core_addr initial_sp = 0; // the frame pointer, or else the stack pointer
    saved_register_table saved_regs;
    std::optional<core_addr> unreadable_chain; // where the back chain should have been
    // Why the frame could not be analysed when the registers or memory that the analysis needs are not there, as
    // in a core file without registers: the frame is then the last, and what depends on the analysis is unavailable.
    std::optional<std::string> unavailable;
};

// An optimising compiler builds the frame only on the paths that need one. This finds the start of the straight run
// of code that does so, if there is one before the pc.
std::optional<core_addr> find_late_prologue(kivarch* arch, core_addr function, core_addr pc)
{
    core_addr run_start = function;
    for (core_addr address = function; address < pc && address - function < max_prologue_distance;
         address += ppc_instruction_size) {
        std::optional<ppc_instruction> insn = ppc_try_read_instruction(arch, address);
        if (!insn)
            break;
        if (insn->is_with_any_immediate(0x94210000)) // stwu r1, d(r1)
            return run_start;
        if (insn->is_branch())
            run_start = address + ppc_instruction_size;
    }
    return std::nullopt;
}

ppc_prologue_data scan_prologue(kivarch* arch, core_addr function, core_addr pc)
{
    if (function == 0)
        return {};
    ppc_prologue_data prologue = rs6000_analyze_prologue(arch, function, pc);
    if (!prologue.allocated && !prologue.reached_limit)
        if (std::optional<core_addr> late = find_late_prologue(arch, function, pc))
            return rs6000_analyze_prologue(arch, *late, pc);
    return prologue;
}

// The link register of a function that has made a call points into that function.
bool seems_to_have_made_a_call(frame_record* frame, core_addr function)
{
    core_addr lr = get_frame_register_unsigned(frame, PPC_LR_REGNUM);
    return function == 0 ? lr == get_frame_pc(frame) : get_pc_function_start(lr) == function;
}

// The prologue tells what the frame looks like, but not whether it exists at the pc: the epilogue may have released
// it. Nor does the scan recognise every prologue.
ppc_frame_outlook assess_frame(frame_record* frame, const ppc_prologue_data& prologue, core_addr function)
{
    core_addr pc = get_frame_pc(frame);
    bool is_caller = get_frame_address_in_block(frame) != pc;
    if (is_caller && !prologue.frameless)
        return {true, true};
    if (!is_caller)
        if (std::optional<ppc_frame_outlook> outlook = ppc_look_ahead(get_frame_arch(frame), pc, prologue)) {
            // Without a frame, a function has saved nothing at its first instruction, whatever the code after it
            // does with the link register: longjmp reloads it from elsewhere. Only code branched into from a frame,
            // such as an out-of-line epilogue, can find the return address gone there.
            if (pc == function && !outlook->has_frame)
                return {false, false};
            return *outlook;
        }

    bool lr_saved = prologue.lr_offset != 0 || prologue.lr_register != -1;
    if (prologue.frameless && !lr_saved && !prologue.reached_limit && seems_to_have_made_a_call(frame, function))
        return {true, true};
    return {!prologue.frameless, lr_saved};
}

void record_save_areas(kivarch* arch, const ppc_prologue_data& prologue, rs6000_frame_cache_record& cache)
{
    const ppc_tdep& tdep = get_ppc_tdep(arch);
    auto record = [&](const ppc_save_area& area, int first_regnum, int slot_size, uint32_t mask = ~0u, int skew = 0) {
        for (int i = area.lowest; first_regnum >= 0 && i >= 0 && i < ppc_bank_size; i++)
            if (mask >> i & 1)
                cache.saved_regs.set_address(first_regnum + i,
                                             cache.base + area.offset + (i - area.lowest) * slot_size + skew);
    };
    record(prologue.fprs, tdep.ppc_fp0_regnum, 8);
    record(prologue.gprs, PPC_R0_REGNUM, tdep.wordsize, prologue.gpr_mask);
    record(prologue.vrs, tdep.ppc_vr0_regnum, 16);
    if (tdep.ppc_ev0_regnum >= 0) {
        // A general register is the lower half of its SPE register.
        record(prologue.evs, tdep.ppc_ev0_regnum, 8);
        record(prologue.evs, PPC_R0_REGNUM, 8, ~0u, 4);
    }

    if (prologue.cr_offset != 0)
        cache.saved_regs.set_address(PPC_CR_REGNUM, cache.base + prologue.cr_offset);
    if (prologue.vrsave_offset != 0 && tdep.ppc_vrsave_regnum >= 0)
        cache.saved_regs.set_address(PPC_VRSAVE_REGNUM, cache.base + prologue.vrsave_offset);
}

void record_return_address(kivarch* arch, const ppc_prologue_data& prologue, rs6000_frame_cache_record& cache)
{
    if (prologue.lr_offset != 0)
        cache.saved_regs.set_address(PPC_LR_REGNUM, cache.base + prologue.lr_offset);
    else if (prologue.lr_register != -1)
        cache.saved_regs.set_realreg(PPC_LR_REGNUM, PPC_R0_REGNUM + prologue.lr_register);
    else
        cache.saved_regs.set_address(PPC_LR_REGNUM, cache.base + get_ppc_tdep(arch).lr_frame_offset);
}

rs6000_frame_cache_record analyze_frame(frame_record* frame)
{
    kivarch* arch = get_frame_arch(frame);
    core_addr function = get_frame_func(frame);
    ppc_prologue_data prologue = scan_prologue(arch, function, get_frame_pc(frame));
    ppc_frame_outlook outlook = assess_frame(frame, prologue, function);

    rs6000_frame_cache_record cache;
    cache.base = cache.initial_sp = get_frame_register_unsigned(frame, PPC_SP_REGNUM);
    if (outlook.has_frame) {
        // Every frame begins with the address of its caller's.
        std::vector<byte> chain(get_ppc_tdep(arch).wordsize);
        if (safe_frame_read_memory(frame, cache.base, chain))
            cache.base = extract_unsigned_integer(chain, kivarch_byte_order(arch));
        else
            cache.unreadable_chain = std::exchange(cache.base, 0);
        if (prologue.alloca_reg != -1)
            cache.initial_sp = get_frame_register_unsigned(frame, prologue.alloca_reg);
    }

    // A null back chain ends the stack, and nothing is saved there.
    if (cache.base == 0) {
        cache.saved_regs.set_value(PPC_PC_REGNUM, 0);
        cache.saved_regs.set_value(PPC_SP_REGNUM, 0);
        return cache;
    }

    // What lay in a frame that has been released is back in its register.
    if (outlook.has_frame || !prologue.allocated)
        record_save_areas(arch, prologue, cache);
    if (outlook.lr_holder != -1)
        cache.saved_regs.set_realreg(PPC_LR_REGNUM, PPC_R0_REGNUM + outlook.lr_holder);
    else if (outlook.lr_clobbered)
        record_return_address(arch, prologue, cache);
    cache.saved_regs.set_same_as(PPC_PC_REGNUM, PPC_LR_REGNUM);
    cache.saved_regs.set_value(PPC_SP_REGNUM, cache.base);
    return cache;
}

rs6000_frame_cache_record analyze_available_frame(frame_record* frame)
{
    try {
        return analyze_frame(frame);
    } catch (const error_exception& error) {
        if (error.code != error_code::not_available)
            throw;
        rs6000_frame_cache_record cache;
        cache.unavailable = error.message;
        return cache;
    }
}

const rs6000_frame_cache_record& rs6000_frame_cache(frame_record* frame, frame_cache_slot& slot)
{
    if (slot.empty())
        slot.emplace<rs6000_frame_cache_record>(analyze_available_frame(frame));
    return *slot.get<rs6000_frame_cache_record>();
}

// The addresses that the analysis finds cannot be given without it.
const rs6000_frame_cache_record& analysed_frame(frame_record* frame, frame_cache_slot& slot)
{
    const rs6000_frame_cache_record& cache = rs6000_frame_cache(frame, slot);
    if (cache.unavailable)
        throw_error(error_code::not_available, "%s", *cache.unavailable);
    return cache;
}

// A wild stack pointer is an error only on the way to the caller. The frame itself keeps an identity, without which
// its registers could be neither shown nor put right.
const rs6000_frame_cache_record& unwindable_frame(frame_record* frame, frame_cache_slot& slot)
{
    const rs6000_frame_cache_record& cache = rs6000_frame_cache(frame, slot);
    if (cache.unreadable_chain)
        memory_error(target_io_error, *cache.unreadable_chain);
    return cache;
}

class prologue_unwinder final : public frame_unwinder {
public:
    constexpr prologue_unwinder() : frame_unwinder(NORMAL_FRAME) {}

    frame_stop_reason stop_reason(frame_record* frame, frame_cache_slot& slot) const override
    {
        if (rs6000_frame_cache(frame, slot).unavailable)
            return frame_stop_reason::unavailable;
        unwindable_frame(frame, slot);
        return frame_stop_reason::none;
    }

    // A frame that could not be analysed has no caller, and so keeps the identity of the outermost frame.
    frame_id this_id(frame_record* frame, frame_cache_slot& slot) const override
    {
        const rs6000_frame_cache_record& cache = rs6000_frame_cache(frame, slot);
        if (cache.unavailable)
            return outer_frame_id;
        return cache.base == 0 ? outer_frame_id : frame_id_build(cache.base, get_frame_func(frame));
    }

    value* prev_register(frame_record* frame, frame_cache_slot& slot, int regnum) const override
    {
        if (rs6000_frame_cache(frame, slot).unavailable)
            return frame_unwind_got_unavailable(frame, regnum);
        return unwindable_frame(frame, slot).saved_regs.prev_register(frame, regnum);
    }
};

constexpr prologue_unwinder rs6000_frame_unwind;

// Some compilers tell of a prologue's allocation of the frame only some instructions after it, and until then their
// call-frame information takes the new stack pointer for the caller's. A frame that the code has allocated lies below
// its caller's, never at it: where the information says otherwise, the prologue's own account stands instead. Only a
// frame that stands at its pc can be in the middle of its prologue; the others stand at calls.
class lagging_prologue_unwinder final : public frame_unwinder {
public:
    constexpr lagging_prologue_unwinder() : frame_unwinder(NORMAL_FRAME) {}

    bool sniffer(frame_record* frame, frame_cache_slot& slot) const override
    {
        try {
            std::optional<rs6000_frame_cache_record> cache = analyse_if_undescribed(frame);
            if (!cache)
                return false;
            slot.emplace<rs6000_frame_cache_record>(std::move(*cache));
            return true;
        } catch (const error_exception&) {
            return false; // registers or memory that cannot be read leave the frame to the others
        }
    }

    frame_stop_reason stop_reason(frame_record* frame, frame_cache_slot& slot) const override
    {
        return rs6000_frame_unwind.stop_reason(frame, slot);
    }

    frame_id this_id(frame_record* frame, frame_cache_slot& slot) const override
    {
        return rs6000_frame_unwind.this_id(frame, slot);
    }

    value* prev_register(frame_record* frame, frame_cache_slot& slot, int regnum) const override
    {
        return rs6000_frame_unwind.prev_register(frame, slot, regnum);
    }

private:
    static std::optional<rs6000_frame_cache_record> analyse_if_undescribed(frame_record* frame)
    {
        const core_addr pc = get_frame_pc(frame);
        if (get_frame_address_in_block(frame) != pc)
            return std::nullopt;
        const std::optional<function_extent> function = find_pc_partial_function(pc);
        if (!function)
            return std::nullopt;
        const std::optional<core_addr> described = cfi_cfa_of(frame);
        if (!described || *described != get_frame_register_unsigned(frame, PPC_SP_REGNUM))
            return std::nullopt;
        // Past the prologue the information has caught up, and the frame may have been released since.
        const ppc_prologue_data prologue = scan_prologue(get_frame_arch(frame), function->start, pc);
        if (!prologue.allocated || !prologue.reached_limit)
            return std::nullopt;
        rs6000_frame_cache_record cache = analyze_frame(frame);
        if (cache.base == 0 || cache.base == *described || cache.unreadable_chain)
            return std::nullopt;
        return cache;
    }
};

constexpr lagging_prologue_unwinder ppc_lagging_prologue_unwind;

class prologue_base_finder final : public frame_base_finder {
public:
    constexpr prologue_base_finder() : frame_base_finder(&rs6000_frame_unwind) {}

    core_addr this_base(frame_record* frame, frame_cache_slot& slot) const override
    {
        return analysed_frame(frame, slot).initial_sp;
    }
};

constexpr prologue_base_finder rs6000_frame_base;

core_addr rs6000_unwind_pc(kivarch*, frame_record* next_frame)
{
    return frame_unwind_register_unsigned(next_frame, PPC_PC_REGNUM);
}

frame_id rs6000_dummy_id(kivarch*, frame_record* frame)
{
    return frame_id_build(get_frame_register_unsigned(frame, PPC_SP_REGNUM), get_frame_pc(frame));
}

// Call-frame information is silent about the registers whose fate the calling convention fixes.
void rs6000_dwarf2_frame_init_reg(kivarch* arch, int regnum, cfi_reg_rule& rule, frame_record*)
{
    const ppc_tdep& tdep = get_ppc_tdep(arch);
    auto by_convention = [&](int first_regnum, int first_preserved) {
        if (ppc_register_in_range(regnum, first_regnum, ppc_bank_size))
            rule.kind = regnum - first_regnum >= first_preserved ? CFI_RULE_SAME_VALUE : CFI_RULE_UNDEFINED;
    };

    if (regnum == PPC_PC_REGNUM)
        rule.kind = CFI_RULE_RA;
    else if (regnum == PPC_SP_REGNUM)
        rule.kind = CFI_RULE_CFA;
    else if (regnum == tdep.ppc_vrsave_regnum)
        rule.kind = CFI_RULE_SAME_VALUE;
    else if (regnum != PPC_TOC_REGNUM && regnum != PPC_R0_REGNUM + 13) { // those two belong to the system
        by_convention(PPC_R0_REGNUM, 14);
        by_convention(tdep.ppc_fp0_regnum, 14);
        by_convention(tdep.ppc_vr0_regnum, 20);
    }
}

} // namespace

void ppc_add_dwarf_unwinders(kivarch* arch)
{
    frame_unwind_append_unwinder(arch, &ppc_lagging_prologue_unwind);
    dwarf2_append_unwinders(arch);
    dwarf2_frame_set_adjust_regnum(arch, rs6000_adjust_frame_regnum);
    dwarf2_frame_set_init_reg(arch, rs6000_dwarf2_frame_init_reg);
}

void ppc_add_prologue_unwinder(kivarch* arch)
{
    set_kivarch_unwind_pc(arch, rs6000_unwind_pc);
    set_kivarch_dummy_id(arch, rs6000_dummy_id);
    frame_unwind_append_unwinder(arch, &rs6000_frame_unwind);
    frame_base_append_sniffer(arch, [](frame_record*) -> const frame_base_finder* { return &rs6000_frame_base; });
}

} // namespace kiv
