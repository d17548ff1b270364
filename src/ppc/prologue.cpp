#include "ppc/prologue.h"

#include "frame/function_lookup.h"
#include "ppc/instruction.h"
#include "ppc/registers.h"
#include "ruk/architecture.h"
#include "symtab/minimal_symbol.h"
#include "symtab/source_position.h"

#include <algorithm>

namespace kiv {

namespace {

constexpr int first_nonvolatile_gpr = 13;
constexpr int first_nonvolatile_fpr = 14;

// Compilers move this many instructions of the body into the prologue, at most.
constexpr int max_foreign_instructions = 11;

// How far to look when the line table gives no hint.
constexpr core_addr default_prologue_size = 100;

bool is_argument_register(int reg)
{
    return reg >= 3 && reg <= 10;
}

// Recognises the code with which a function may begin to check that its stack is large enough.
class stack_check_matcher {
public:
    stack_check_matcher(kivarch* arch, core_addr start) : m_arch(arch), m_start(start), m_pc(start) {}

    // Where the prologue proper begins.
    core_addr skip()
    {
        if (probes() || probing_loop())
            return m_pc;

        // The trap that ends a comparison is left to the scan.
        return limit_comparison() ? m_pc - ppc_instruction_size : m_start;
    }

private:
    bool take(uint32_t pattern, uint32_t mask = 0xffff0000)
    {
        std::optional<ppc_instruction> insn = ppc_try_read_instruction(m_arch, m_pc);
        if (!insn || !insn->is(pattern, mask))
            return false;
        m_pc += ppc_instruction_size;
        return true;
    }

    bool probes()
    {
        while (take(0x90010000)) // stw r0, d(r1)
            continue;
        return m_pc != m_start;
    }

    bool probing_loop()
    {
        if (!take(0x39810000) || !take(0x3c000000)) // addi r12, r1, d; lis r0, x
            return false;
        take(0x60000000);                              // ori r0, r0, x
        bool matched = take(0x7c0c0214, ~0u) &&        // add r0, r12, r0
                       take(0x7c0c0000, ~0u) &&        // cmpw r12, r0
                       take(0x41820000, 0xff9f0001) && // beq
                       take(0x398c0000) &&             // addi r12, r12, d
                       take(0x900c0000, ~0u) &&        // stw r0, 0(r12)
                       take(0x48000000, 0xfc000001);   // b
        if (matched)
            take(0x900c0000); // stw r0, d(r12)
        return matched;
    }

    bool limit_comparison()
    {
        // addi r0, r1, d; or else addis r0, r1, x and addic r0, r0, d
        bool has_lowest_address = take(0x38010000) || (take(0x3c010000) && take(0x30000000));
        return has_lowest_address && take(0x3d800000) && // lis r12, x
               take(0x818c0000) &&                       // lwz r12, d(r12)
               take(0x7c406008, 0xfffffffe);             // twllt r0, r12
    }

    kivarch* m_arch;
    core_addr m_start;
    core_addr m_pc;
};

class prologue_scanner {
public:
    prologue_scanner(kivarch* arch, core_addr start) : m_arch(arch), m_start(start) {}

    ppc_prologue_data scan(core_addr limit);

private:
    // What a group of rules makes of an instruction.
    enum verdict {
        no_match,
        prologue, // the body starts after it, at the earliest
        neutral,  // it may belong to either
        stop,
    };

    // Where the link or the condition register is on its way to the stack, if not in a general register.
    static constexpr int untouched = -1;
    static constexpr int stored = -2;

    verdict classify(ppc_instruction insn);
    verdict special_register_copy(ppc_instruction insn);
    verdict register_save(ppc_instruction insn);
    verdict special_register_save(ppc_instruction insn);
    verdict branch(ppc_instruction insn);
    verdict call(ppc_instruction insn);
    verdict frame_allocation(ppc_instruction insn);
    verdict table_pointer_setup(ppc_instruction insn);
    verdict argument_move(ppc_instruction insn);
    verdict frame_pointer_setup(ppc_instruction insn);
    verdict altivec_save(ppc_instruction insn);
    verdict spe_save(ppc_instruction insn);
    verdict foreign_instruction(ppc_instruction insn);

    std::optional<int> stored_at(ppc_instruction insn, int reg) const;
    void note_indexed_save(ppc_save_area& area, int reg);
    bool has_frame_pointer() const { return m_data.alloca_reg != -1; }

    kivarch* m_arch;
    core_addr m_start;
    core_addr m_pc = 0;
    ppc_prologue_data m_data;

    int m_displacement = 0; // of the stack pointer from the caller's
    int m_lr_reg = untouched;
    int m_cr_reg = untouched;
    int m_vrsave_reg = untouched;
    bool m_r0_holds_argument = false;
    bool m_minimal_toc_loaded = false;
    int m_foreign_count = 0;

    // The last "li", which gives the offset of an indexed store that directly follows it.
    std::optional<core_addr> m_index_pc;
    int m_index = 0;
};

ppc_prologue_data prologue_scanner::scan(core_addr limit)
{
    m_data.body_start = m_start;
    for (m_pc = std::min(stack_check_matcher(m_arch, m_start).skip(), limit); m_pc < limit;) {
        std::optional<ppc_instruction> insn = ppc_try_read_instruction(m_arch, m_pc);
        verdict result = insn ? classify(*insn) : stop;
        if (result == stop || m_pc + ppc_instruction_size < m_pc)
            break;
        m_pc += ppc_instruction_size;
        if (result == prologue)
            m_data.body_start = m_pc;
    }

    m_data.reached_limit = m_pc == limit;
    if (m_data.reached_limit && m_lr_reg >= 0)
        m_data.lr_register = m_lr_reg;
    m_data.offset = static_cast<int>(-static_cast<uint32_t>(m_data.offset));
    return m_data;
}

prologue_scanner::verdict prologue_scanner::classify(ppc_instruction insn)
{
    if (insn.is_with_any_immediate(0x60000000)) // nop
        return neutral;

    static constexpr verdict (prologue_scanner::*rules[])(ppc_instruction) = {
        &prologue_scanner::special_register_copy, &prologue_scanner::special_register_save,
        &prologue_scanner::register_save,         &prologue_scanner::branch,
        &prologue_scanner::frame_allocation,      &prologue_scanner::table_pointer_setup,
        &prologue_scanner::argument_move,         &prologue_scanner::frame_pointer_setup,
        &prologue_scanner::altivec_save,          &prologue_scanner::spe_save,
    };
    for (auto rule : rules)
        if (verdict result = (this->*rule)(insn); result != no_match)
            return result;
    return foreign_instruction(insn);
}

prologue_scanner::verdict prologue_scanner::special_register_copy(ppc_instruction insn)
{
    if (insn.is_mflr()) {
        if (m_lr_reg == untouched)
            m_lr_reg = insn.rs();
        m_r0_holds_argument &= m_lr_reg != 0;
        return prologue;
    }
    if (insn.is_with_any_rs(0x7c000026)) { // mfcr
        m_cr_reg = insn.rs();
        m_r0_holds_argument &= m_cr_reg != 0;
        return prologue;
    }
    return no_match;
}

// The offset of the slot, if the instruction stores the register through r1.
std::optional<int> prologue_scanner::stored_at(ppc_instruction insn, int reg) const
{
    if (insn.rs() != reg)
        return std::nullopt;
    if (insn.is_with_any_rs_and_immediate(0x90010000) || insn.is(0xf8010000, 0xfc1f0003)) // stw, std
        return m_displacement + insn.displacement();
    if (insn.is_with_any_rs_and_immediate(0x94010000) || insn.is_with_any_rs_and_immediate(0xf8010000)) // stwu, stdu
        return m_displacement;
    return std::nullopt;
}

prologue_scanner::verdict prologue_scanner::special_register_save(ppc_instruction insn)
{
    if (std::optional<int> slot = stored_at(insn, m_lr_reg)) {
        m_data.lr_offset = *slot;
        m_data.nosavedpc = false;
        m_lr_reg = stored;
        return prologue;
    }
    if (std::optional<int> slot = stored_at(insn, m_cr_reg)) {
        m_data.cr_offset = *slot;
        m_cr_reg = stored;
        return prologue;
    }
    return no_match;
}

prologue_scanner::verdict prologue_scanner::register_save(ppc_instruction insn)
{
    int slot = m_displacement + insn.displacement();
    if (insn.is_with_any_rs_and_immediate(0xd8010000)) { // stfd
        // Storing an argument or a scratch register does not begin the save area.
        if (insn.rs() >= first_nonvolatile_fpr)
            m_data.fprs.note(insn.rs(), slot);
        return prologue;
    }

    bool stores_the_rest = insn.is_with_any_rs_and_immediate(0xbc010000);                               // stmw
    bool stores_one = insn.is_with_any_rs_and_immediate(0x90010000) || insn.is(0xf8010000, 0xfc1f0003); // stw, std
    if (!stores_the_rest && !(stores_one && insn.rs() >= first_nonvolatile_gpr))
        return no_match;
    m_data.gpr_mask |= (stores_the_rest ? ~0u : 1u) << insn.rs();
    m_data.gprs.note(insn.rs(), slot);
    return prologue;
}

prologue_scanner::verdict prologue_scanner::branch(ppc_instruction insn)
{
    // Position-independent code learns its own address with "bcl 20, x, .+4" or "bl .+4".
    if (insn.is(0x42800005, 0xfe80ffff) && m_lr_reg != untouched)
        return prologue;
    if (insn.is(0x48000005)) {
        m_data.used_bl = true;
        return prologue;
    }
    if (insn.is(0x48000004)) // b .+4
        return stop;
    return insn.is_bl() ? call(insn) : no_match;
}

// A prologue may call a routine that saves registers, or a "blrl" to find the global offset table.
prologue_scanner::verdict prologue_scanner::call(ppc_instruction insn)
{
    m_data.frameless = false;
    bool finds_table =
        m_lr_reg != untouched && ppc_read_instruction(m_arch, insn.branch_target(m_pc)).is(0x4c000021, 0xfc00ffff);
    if (!finds_table) {
        if (m_pc - m_start > 2 * ppc_instruction_size) {
            int first_line = find_pc_line(m_start, false).line;
            if (first_line == 0 || first_line != find_pc_line(m_pc, false).line)
                return stop;
        }

        // What a linker leaves after an ordinary call: "crorc 15, 15, 15", or nothing.
        ppc_instruction next = ppc_read_instruction(m_arch, m_pc + ppc_instruction_size);
        if (next.is(0x4def7b82) || next.is(0))
            return stop;
    }
    m_data.used_bl = true;
    return prologue;
}

prologue_scanner::verdict prologue_scanner::frame_allocation(ppc_instruction insn)
{
    if (insn.is_with_any_immediate(0x3c000000)) { // lis r0: the size of a large frame
        m_data.offset = static_cast<int>(insn.word << 16);
        m_data.frameless = false;
        m_r0_holds_argument = false;
        return prologue;
    }

    // In a short function the scan gets as far as the epilogue.
    if (insn.is_with_any_immediate(0x38210000) && insn.displacement() > 0)
        return stop;

    if (insn.is_with_any_rs_and_immediate(0x94010000)) // stwu
        m_data.offset = insn.displacement();
    else if (insn.is(0xf8010001, 0xfc1f0003)) // stdu
        m_data.offset = insn.aligned_displacement();
    else if (insn.is_with_any_immediate(0x38210000)) // addi r1, r1
        m_data.offset = static_cast<int>(static_cast<uint32_t>(m_data.offset) + insn.displacement());
    else if (!insn.is(0x7c01016a, 0xfc1f016a)) // stwux, stdux
        return no_match;
    m_displacement = m_data.offset;
    m_data.frameless = false;
    m_data.allocated = true;
    return prologue;
}

prologue_scanner::verdict prologue_scanner::table_pointer_setup(ppc_instruction insn)
{
    if (insn.is_with_any_immediate(0x3fc00000) || insn.is_with_any_immediate(0x3bde0000)) // lis r30; addi r30, r30
        return prologue;

    // A load through r1 is the epilogue restoring the register.
    bool loads_r30_or_r31 = insn.word >> 22 == 0x20f || insn.word >> 22 == 0x3af;
    if (!loads_r30_or_r31 || insn.ra() == PPC_SP_REGNUM || has_frame_pointer() || m_minimal_toc_loaded)
        return no_match;
    m_minimal_toc_loaded = true;
    return prologue;
}

// Arguments go from the registers in which they were passed to their homes.
prologue_scanner::verdict prologue_scanner::argument_move(ppc_instruction insn)
{
    bool is_argument = is_argument_register(insn.rs());
    if (insn.is(0x7c000378, 0xfc0007fe) && is_argument) { // mr
        if (insn.ra() >= m_data.gprs.lowest)
            return prologue;
        m_r0_holds_argument |= insn.ra() == 0;
        return insn.ra() == 0 ? prologue : no_match;
    }
    if (insn.is(0xf8010000, 0xfc1f0003) && is_argument) // std
        return prologue;

    bool through_r31 = has_frame_pointer() && insn.ra() == 31;
    bool is_store = insn.is(0x90000000, 0xf4000000) || insn.opcode() == 54; // stw, stb, stfd
    if (through_r31 && is_store && (is_argument || (insn.rs() == 0 && m_r0_holds_argument)))
        return prologue;
    if ((through_r31 || insn.ra() == 1) && insn.opcode() == 63 && insn.rs() >= 2 && insn.rs() <= 8)
        return prologue;
    return no_match;
}

prologue_scanner::verdict prologue_scanner::frame_pointer_setup(ppc_instruction insn)
{
    if (insn.is(0x603d0000) || insn.is(0x603f0000) || insn.is(0x7c3f0b78)) // ori r29 or r31, r1, 0; mr r31, r1
        m_data.alloca_reg = PPC_R0_REGNUM + insn.ra();
    else if (insn.is_with_any_rs(0x38010000)) // addi rS, r1, 0
        m_data.alloca_reg = PPC_R0_REGNUM + insn.rs();
    else
        return no_match;
    m_data.frameless = false;
    return prologue;
}

void prologue_scanner::note_indexed_save(ppc_save_area& area, int reg)
{
    if (m_index_pc != m_pc - ppc_instruction_size)
        return;
    area.note(reg, m_displacement + m_index);
    m_index_pc.reset();
}

prologue_scanner::verdict prologue_scanner::altivec_save(ppc_instruction insn)
{
    if (insn.is_with_any_rs(0x7c0042a6)) { // mfvrsave
        m_vrsave_reg = insn.rs();
        return prologue;
    }
    if (insn.is_with_any_rs_and_immediate(0x90010000)) { // stw
        if (insn.rs() == m_vrsave_reg) {
            m_data.vrsave_offset = m_displacement + insn.displacement();
            m_vrsave_reg = stored;
        }
        return prologue;
    }
    if (insn.is_with_any_rs(0x7c0043a6) || insn.is(0x60000000, 0xf8000000)) // mtvrsave; ori and oris, for its mask
        return prologue;

    if (insn.is_with_any_immediate(0x38000000) || insn.is_with_any_immediate(0x39c00000)) { // li r0, li r14
        m_index_pc = m_pc;
        m_index = insn.displacement();
        m_r0_holds_argument &= insn.rs() != 0;
        return neutral;
    }
    if (insn.is_with_any_rs(0x7c1f01ce)) { // stvx vS, r31, r0
        note_indexed_save(m_data.vrs, insn.rs());
        return prologue;
    }
    return no_match;
}

prologue_scanner::verdict prologue_scanner::spe_save(ppc_instruction insn)
{
    if (kivarch_ruk_arch_info(m_arch)->mach != ruk_mach_ppc_e500)
        return no_match;

    bool is_nonvolatile = insn.rs() >= first_nonvolatile_gpr;
    // evstdd rS, d(r31); evstdd r31, d(rA)
    if ((insn.is(0x101f0321, 0xfc1f07ff) && is_nonvolatile) || insn.is(0x13e00321, 0xffe007ff)) {
        m_data.evs.note(insn.rs(), m_displacement + static_cast<int>(insn.word >> 11 & 31) * 8);
        return prologue;
    }
    // evstddx r31, rA, rB; evstddx rS, r31, r0
    if (insn.is(0x13e00320, 0xffe007ff) || insn.is_with_any_rs(0x101f0320)) {
        if (is_nonvolatile)
            note_indexed_save(m_data.evs, insn.rs());
        return prologue;
    }
    return no_match;
}

// Part of the body, though more of the prologue may follow if the compiler has mixed the two.
prologue_scanner::verdict prologue_scanner::foreign_instruction(ppc_instruction insn)
{
    uint32_t expected_gprs = m_data.gprs.lowest == -1 ? 0 : ~0u << m_data.gprs.lowest;
    bool is_complete = !m_data.frameless && !m_data.nosavedpc && (m_data.gpr_mask & expected_gprs) == expected_gprs;
    if (is_complete || insn.is_branch())
        return stop;
    return m_foreign_count++ < max_foreign_instructions ? neutral : stop;
}

} // namespace

ppc_prologue_data rs6000_analyze_prologue(kivarch* arch, core_addr start, core_addr limit)
{
    return prologue_scanner(arch, start).scan(limit);
}

core_addr rs6000_skip_prologue(kivarch* arch, core_addr pc)
{
    std::optional<function_extent> function = find_pc_partial_function(pc);
    if (core_addr body = function ? prologue_end_from_lines(arch, function->start) : 0; body != 0)
        return std::max(pc, body);

    core_addr limit = prologue_end_from_lines(arch, pc);
    if (limit == 0)
        limit = pc + default_prologue_size;
    if (function && function->end != 0)
        limit = std::min(limit, function->end);
    return rs6000_analyze_prologue(arch, pc, limit).body_start;
}

core_addr rs6000_skip_main_prologue(kivarch* arch, core_addr pc)
{
    std::optional<ppc_instruction> insn = ppc_try_read_instruction(arch, pc);
    const minimal_symbol* callee =
        insn && insn->is_bl() ? lookup_minimal_symbol_by_pc(insn->branch_target(pc)) : nullptr;
    std::string_view name = callee && callee->name ? callee->name : "";
    return name == "__eabi" || name == "___eabi" ? pc + ppc_instruction_size : pc;
}

} // namespace kiv
