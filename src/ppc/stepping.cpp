#include "ppc/stepping.h"

#include "arch/register_cache.h"
#include "arch/target_integers.h"
#include "breakpoint/internal.h"
#include "common/number_format.h"
#include "frame/frame.h"
#include "ppc/instruction.h"
#include "ppc/registers.h"
#include "run/run_control.h"
#include "symtab/minimal_symbol.h"
#include "target/memory.h"
#include "target/transfer.h"
#include "ui/output.h"

#include <array>
#include <span>

namespace kiv {

namespace {

constexpr int max_atomic_sequence = 16;

// The run-time's jmp_buf is a row of words: the stack pointer, the link register that setjmp was called with, the
// condition register, then the registers that calls preserve.
constexpr int jmp_buf_pc_word = 1;

// The code by which one module calls another: it loads the target and its TOC from the descriptor that r11 points at.
constexpr uint32_t ppc_glue_code[] = {0x800b0000, 0x90410014, 0x7c0903a6, 0x804b0004,
                                      0x816b0008, 0x4e800420, 0x4e800020};

bool is_load_reserve(ppc_instruction insn)
{
    return insn.is(0x7c000028, 0xfc00077e);
}

bool is_store_conditional(ppc_instruction insn)
{
    return insn.is(0x7c00012d, 0xfc00077f);
}

bool is_trap(ppc_instruction insn)
{
    return insn.is(0x7c000008, 0xfc0007fe);
}

// Empty unless an atomic sequence with at most one conditional branch starts at the pc.
std::vector<core_addr> exits_of_atomic_sequence(kivarch* arch, core_addr start)
{
    // Where there is no code, the step itself will report the fault.
    const std::optional<ppc_instruction> first = ppc_try_read_instruction(arch, start);
    if (!first || !is_load_reserve(*first))
        return {};

    std::optional<core_addr> branch_target;
    for (int i = 1; i <= max_atomic_sequence; i++) {
        core_addr pc = start + i * ppc_instruction_size;
        ppc_instruction insn = ppc_read_instruction(arch, pc);
        if (insn.is_conditional_branch() && std::exchange(branch_target, insn.branch_target(pc)))
            return {};
        if (!is_store_conditional(insn))
            continue;

        core_addr end = pc + ppc_instruction_size;
        if (branch_target && (*branch_target < start || *branch_target > end))
            return {end, *branch_target};
        return {end};
    }
    return {};
}

} // namespace

std::span<const byte> rs6000_breakpoint_from_pc(kivarch* arch, core_addr&)
{
    // twge r2, r2
    static constexpr byte big_endian[] = {0x7d, 0x82, 0x10, 0x08};
    static constexpr byte little_endian[] = {0x08, 0x10, 0x82, 0x7d};
    return kivarch_byte_order(arch) == byte_order::big ? big_endian : little_endian;
}

bool rs6000_software_single_step(frame_record* frame)
{
    kivarch* arch = get_frame_arch(frame);
    const address_space* aspace = get_frame_address_space(frame);
    std::vector<core_addr> exits = exits_of_atomic_sequence(arch, get_frame_pc(frame));
    for (core_addr exit : exits)
        insert_single_step_breakpoint(arch, aspace, exit);
    return !exits.empty();
}

bool rs6000_displaced_step_hw_singlestep(kivarch*, displaced_step_closure*)
{
    return true;
}

void rs6000_displaced_step_fixup(kivarch* arch, displaced_step_closure* closure, core_addr from, core_addr to,
                                 regcache* registers)
{
    auto text = [&](core_addr address) { return format_target_address(arch, address); };
    if (debug_displaced_stepping)
        log_printf("displaced: (ppc) fixup (%s, %s)\n", text(from), text(to));

    ppc_instruction insn{load_u32(closure->instruction.data(), kivarch_byte_order(arch))};
    core_addr next = from + ppc_instruction_size;
    if (!insn.is_direct_branch() && insn.opcode() != 19) {
        // A trap that was taken is reported at its own address.
        bool trapped = is_trap(insn) && regcache_read_pc(registers) == to;
        regcache_cooked_write_unsigned(registers, PPC_PC_REGNUM, trapped ? from : next);
        return;
    }

    core_addr pc = regcache_read_pc(registers);
    if (insn.is_direct_branch() && !insn.is_absolute()) {
        core_addr adjusted = from + (pc - to);
        if (debug_displaced_stepping)
            log_printf("displaced: (ppc) branch instruction: %s\ndisplaced: (ppc) adjusted PC from %s to %s\n",
                       text(insn.word), text(pc), text(adjusted));
        regcache_cooked_write_unsigned(registers, PPC_PC_REGNUM, adjusted);
    } else if (pc == to + ppc_instruction_size) // not taken
        regcache_cooked_write_unsigned(registers, PPC_PC_REGNUM, next);

    if (insn.links()) {
        regcache_cooked_write_unsigned(registers, PPC_LR_REGNUM, next);
        if (debug_displaced_stepping)
            log_printf("displaced: (ppc) adjusted LR to %s\n", text(next));
    }
}

bool rs6000_in_solib_return_trampoline(kivarch*, core_addr, const char* name)
{
    return name && std::string_view(name).starts_with("@FIX");
}

core_addr rs6000_skip_trampoline_code(frame_record* frame, core_addr pc)
{
    // The linker's stub for a call that is out of range ends in a branch to the callee.
    kivarch* arch = get_frame_arch(frame);
    const minimal_symbol* stub = lookup_minimal_symbol_by_pc(pc);
    if (stub && rs6000_in_solib_return_trampoline(arch, pc, stub->name)) {
        core_addr third = pc + 2 * ppc_instruction_size;
        if (ppc_instruction insn = ppc_read_instruction(arch, third); insn.is(0x48000000, 0xfc000003))
            return insn.branch_target(third);
    }
    if (core_addr target = find_solib_trampoline_target(frame, pc))
        return target;

    for (uint32_t word : ppc_glue_code) {
        if (!ppc_read_instruction(arch, pc).is(word))
            return 0;
        pc += ppc_instruction_size;
    }
    core_addr descriptor = get_frame_register_unsigned(frame, PPC_R0_REGNUM + 11);
    return read_memory_unsigned_integer(descriptor, get_ppc_tdep(arch).wordsize, kivarch_byte_order(arch));
}

std::optional<core_addr> ppc_get_longjmp_target(frame_record* frame)
{
    kivarch* arch = get_frame_arch(frame);
    const int word = get_ppc_tdep(arch).wordsize;
    const core_addr buffer = get_frame_register_unsigned(frame, PPC_R0_REGNUM + 3);
    std::array<byte, 8> saved{};
    const std::span<byte> pc_bytes = std::span(saved).first(static_cast<std::size_t>(word));
    if (target_read_memory(buffer + jmp_buf_pc_word * word, pc_bytes) != 0)
        return std::nullopt;
    return static_cast<core_addr>(extract_unsigned_integer(pc_bytes, kivarch_byte_order(arch)));
}

} // namespace kiv
