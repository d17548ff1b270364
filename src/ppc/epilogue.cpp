#include "ppc/epilogue.h"

#include "frame/frame.h"
#include "frame/function_lookup.h"
#include "ppc/instruction.h"
#include "ppc/prologue.h"
#include "ppc/registers.h"
#include "ppc/unwinding.h"

#include <algorithm>

namespace kiv {

namespace {

constexpr core_addr max_epilogue_size = 52 * ppc_instruction_size;
constexpr int max_look_ahead = 400;

bool restores_sp(ppc_instruction insn)
{
    if (insn.opcode() == 31 && insn.extended_opcode() == 444) // mr
        return insn.ra() == PPC_SP_REGNUM;
    return (insn.opcode() == 14 || insn.opcode() == 58) && insn.rs() == PPC_SP_REGNUM; // addi, ld
}

bool ppc_insn_changes_sp_or_jumps(ppc_instruction insn)
{
    return restores_sp(insn) || insn.is_direct_branch() || insn.is_branch_to_lr();
}

// Whether the function is left without a jump or a change of the stack pointer on the way.
bool leaves_directly(kivarch* arch, core_addr pc, const function_extent& function)
{
    core_addr span = std::min(max_epilogue_size, function.end - pc);
    for (core_addr distance = 0; distance < span; distance += ppc_instruction_size) {
        std::optional<ppc_instruction> insn = ppc_try_read_instruction(arch, pc + distance);
        if (insn && insn->is_blr())
            break;

        // This is a tail call, unless it jumps through a table within the function.
        if (insn && insn->is_bctr()) {
            core_addr target = get_frame_register_unsigned(get_current_frame(), PPC_CTR_REGNUM);
            return target <= function.start || target >= function.end;
        }
        if (!insn || ppc_insn_changes_sp_or_jumps(*insn))
            return false;
    }
    return true;
}

// A branch to the next instruction only learns its own address.
bool is_call(ppc_instruction insn, core_addr pc)
{
    return insn.is_branch() && insn.links() &&
           !(insn.is_direct_branch() && insn.branch_target(pc) == pc + ppc_instruction_size);
}

} // namespace

// Also where an epilogue has begun to restore registers that the call-frame information still reckons with: the
// frame is as good as gone, for its variables are no longer where the debug information says.
bool rs6000_in_function_epilogue_p(kivarch* arch, core_addr pc)
{
    std::optional<function_extent> function = find_pc_partial_function(pc);
    if (function && ppc_in_undescribed_epilogue(pc))
        return true;
    if (!function || !leaves_directly(arch, pc, *function))
        return false;

    core_addr span = std::min(max_epilogue_size, pc - function->start);
    for (core_addr distance = ppc_instruction_size; distance <= span; distance += ppc_instruction_size) {
        std::optional<ppc_instruction> insn = ppc_try_read_instruction(arch, pc - distance);
        if (!insn || ppc_insn_changes_sp_or_jumps(*insn))
            return insn.has_value();
    }
    return false;
}

std::optional<ppc_frame_outlook> ppc_look_ahead(kivarch* arch, core_addr pc, const ppc_prologue_data& prologue)
{
    // The first instruction that depends on either fact settles it. Any path gives the same answer, so conditional
    // branches are not taken; a tail call simply leads into a function that has no frame yet.
    std::optional<bool> has_frame, lr_clobbered;
    int lr_holder = -1;
    longest lr_slot = longest{prologue.offset} + get_ppc_tdep(arch).lr_frame_offset;
    auto settle = [](std::optional<bool>& fact, bool answer) { fact = fact.value_or(answer); };

    for (int count = 0; count < max_look_ahead && !(has_frame && lr_clobbered); count++) {
        std::optional<ppc_instruction> insn = ppc_try_read_instruction(arch, pc);
        if (!insn || insn->is_bctr() || insn->is(0))
            return std::nullopt;

        if (is_call(*insn, pc) || insn->is_branch_to_lr()) {
            settle(has_frame, insn->links());
            settle(lr_clobbered, insn->links());
        } else if (insn->is_mflr() || insn->is_mtlr())
            settle(lr_clobbered, insn->is_mtlr());
        else if (!lr_clobbered && insn->is_with_any_rs_and_immediate(0x90010000) && insn->displacement() == lr_slot) {
            lr_clobbered = true;
            lr_holder = insn->rs();
        } else if (insn->is_with_any_immediate(0x94210000)) // stwu r1, d(r1)
            settle(has_frame, false);
        else if (insn->is(0x7c01016e, 0xfc1f07ff)) // stwux: a large frame, or else alloca
            settle(has_frame, prologue.allocated);
        else if (restores_sp(*insn) || insn->is_with_any_immediate(0x80210000)) // lwz r1, d(r1)
            settle(has_frame, !insn->is_with_any_immediate(0x38210000) || insn->displacement() > 0);

        pc = insn->is_unconditional_branch() ? insn->branch_target(pc) : pc + ppc_instruction_size;
    }
    if (!has_frame || !lr_clobbered)
        return std::nullopt;
    return ppc_frame_outlook{*has_frame, *lr_clobbered, lr_holder};
}

} // namespace kiv
