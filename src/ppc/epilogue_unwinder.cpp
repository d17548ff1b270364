// The unwinder of a frame that is on its way out. Some compilers' call-frame information says nothing of the
// epilogue, so once that has begun to restore registers (the one that the frame address is reckoned from among them),
// the information gives a wrong caller. But the code from there to the return is straight and simple: running it on
// paper, from this frame's registers and memory, gives the caller's registers exactly. Where the information gives
// the same frame address, it is trusted with the rest.
#include "ppc/unwinding.h"

#include "arch/kivarch.h"
#include "common/errors.h"
#include "dwarf/frame_unwinder.h"
#include "frame/frame.h"
#include "frame/function_lookup.h"
#include "frame/saved_registers.h"
#include "frame/unwinder.h"
#include "ppc/instruction.h"
#include "ppc/registers.h"
#include "target/memory.h"
#include "target/transfer.h"
#include "utility/byte_order.h"

#include <array>

namespace kiv {
namespace {

constexpr int longest_epilogue = 32; // instructions

// What a register of the caller is, as far as the epilogue has got: this frame's own register, a number worked out,
// or what lies at an address.
struct register_state {
    enum class kind { unchanged, number, in_memory } how = kind::unchanged;
    int holder = 0; // for an unchanged register: which register of this frame holds it
    core_addr number = 0;
    core_addr address = 0;
};

struct epilogue_cache {
    saved_register_table saved_regs;
    core_addr caller_sp = 0;
};

// Runs the epilogue from the frame's pc to its return. Nothing if the code is anything else.
class epilogue_runner {
public:
    explicit epilogue_runner(frame_record* frame) : frame_(frame), arch_(get_frame_arch(frame))
    {
        for (int regnum = 0; regnum < ppc_bank_size; ++regnum)
            gprs_[regnum].holder = PPC_R0_REGNUM + regnum;
        lr_.holder = PPC_LR_REGNUM;
        cr_.holder = PPC_CR_REGNUM;
    }

    std::optional<epilogue_cache> run()
    {
        core_addr pc = get_frame_pc(frame_);
        for (int count = 0; count < longest_epilogue; ++count, pc += ppc_instruction_size) {
            const std::optional<ppc_instruction> insn = ppc_try_read_instruction(arch_, pc);
            if (!insn)
                return std::nullopt;
            if (insn->is_blr())
                return result();
            if (!execute(*insn))
                return std::nullopt;
        }
        return std::nullopt;
    }

private:
    bool execute(ppc_instruction insn)
    {
        const int target = insn.rs();
        switch (insn.opcode()) {
        case 14: // addi
        case 15: // addis
            return set_number(gprs_[target], base(insn.ra()) + static_cast<core_addr>(insn.displacement()) *
                                                                   (insn.opcode() == 14 ? 1 : 0x10000));
        case 24: return insn.is(0x60000000); // nop
        case 32: return load(gprs_[target], base(insn.ra()) + insn.displacement());
        case 46: // lmw
            for (int regnum = target; regnum < ppc_bank_size; ++regnum)
                if (!load(gprs_[regnum], base(insn.ra()) + insn.displacement() + 4 * (regnum - target)))
                    return false;
            return true;
        case 50: return load_fpr(target, base(insn.ra()) + insn.displacement()); // lfd
        case 31: return execute_extended(insn);
        default: return false;
        }
    }

    bool execute_extended(ppc_instruction insn)
    {
        const int source = insn.rs();
        if (insn.extended_opcode() == 444 && source == static_cast<int>(insn.word >> 11 & 31) &&
            !(insn.word & 1)) { // mr
            gprs_[insn.ra()] = gprs_[source];
            return true;
        }
        if (insn.is_mtlr()) {
            lr_ = gprs_[source];
            return true;
        }
        if (insn.extended_opcode() == 144) { // mtcrf
            const unsigned fields = insn.word >> 12 & 0xff;
            if (fields == 0xff) {
                cr_ = gprs_[source];
                return true;
            }
            core_addr mask = 0;
            for (int field = 0; field < 8; ++field)
                if (fields & 0x80u >> field)
                    mask |= core_addr{0xf0000000} >> 4 * field;
            return set_number(cr_, (number_of(cr_) & ~mask) | (number_of(gprs_[source]) & mask));
        }
        return false;
    }

    // Register 0 stands for zero as the base of an address or a sum.
    core_addr base(int regnum) { return regnum == 0 ? 0 : number_of(gprs_[regnum]); }

    core_addr number_of(const register_state& state)
    {
        switch (state.how) {
        case register_state::kind::unchanged: return get_frame_register_unsigned(frame_, state.holder);
        case register_state::kind::number:
        case register_state::kind::in_memory: return state.number;
        }
        return 0;
    }

    static bool set_number(register_state& state, core_addr number)
    {
        state = {.how = register_state::kind::number, .number = number};
        return true;
    }

    bool load(register_state& state, core_addr address)
    {
        std::array<byte, 4> word;
        if (target_read_memory(address, word) != 0)
            return false;
        state = {.how = register_state::kind::in_memory,
                 .number = load_u32(word.data(), kivarch_byte_order(arch_)),
                 .address = address};
        return true;
    }

    bool load_fpr(int number, core_addr address)
    {
        const int fp0 = get_ppc_tdep(arch_).ppc_fp0_regnum;
        if (fp0 < 0)
            return false;
        fprs_[number] = address;
        saved_fprs_ |= 1u << number;
        return true;
    }

    epilogue_cache result()
    {
        epilogue_cache cache;
        for (int regnum = 0; regnum < ppc_bank_size; ++regnum)
            record(cache.saved_regs, PPC_R0_REGNUM + regnum, gprs_[regnum]);
        record(cache.saved_regs, PPC_LR_REGNUM, lr_);
        record(cache.saved_regs, PPC_CR_REGNUM, cr_);
        cache.saved_regs.set_same_as(PPC_PC_REGNUM, PPC_LR_REGNUM);
        for (int number = 0; number < ppc_bank_size; ++number)
            if (saved_fprs_ & 1u << number)
                cache.saved_regs.set_address(get_ppc_tdep(arch_).ppc_fp0_regnum + number, fprs_[number]);

        cache.caller_sp = number_of(gprs_[PPC_SP_REGNUM]);
        cache.saved_regs.set_value(PPC_SP_REGNUM, cache.caller_sp);
        return cache;
    }

    static void record(saved_register_table& table, int regnum, const register_state& state)
    {
        switch (state.how) {
        case register_state::kind::unchanged: return table.set_realreg(regnum, state.holder);
        case register_state::kind::number: return table.set_value(regnum, state.number);
        case register_state::kind::in_memory: return table.set_address(regnum, state.address);
        }
    }

    frame_record* frame_;
    kivarch* arch_;
    std::array<register_state, ppc_bank_size> gprs_;
    register_state lr_, cr_;
    std::array<core_addr, ppc_bank_size> fprs_{};
    std::uint32_t saved_fprs_ = 0;
};

// A frame whose registers cannot be read, as in a trace frame, is left to the others.
std::optional<epilogue_cache> run_epilogue(frame_record* frame)
{
    try {
        return epilogue_runner(frame).run();
    } catch (const error_exception&) {
        return std::nullopt;
    }
}

class epilogue_unwinder final : public frame_unwinder {
public:
    constexpr epilogue_unwinder() : frame_unwinder(NORMAL_FRAME) {}

    // Only the innermost frame can stand in an epilogue; the others stand at calls.
    bool sniffer(frame_record* frame, frame_cache_slot& slot) const override
    {
        if (frame_relative_level(frame) != 0 || !find_pc_partial_function(get_frame_pc(frame)))
            return false;
        std::optional<epilogue_cache> cache = run_epilogue(frame);
        if (!cache)
            return false;

        // Where the call-frame information agrees, it stays in charge: it may know more than the code says.
        const std::optional<core_addr> described = cfi_cfa_of(frame);
        if (!described || *described == cache->caller_sp)
            return false;
        slot.emplace<epilogue_cache>(std::move(*cache));
        return true;
    }

    frame_id this_id(frame_record* frame, frame_cache_slot& slot) const override
    {
        return frame_id_build(slot.get<epilogue_cache>()->caller_sp, get_frame_func(frame));
    }

    value* prev_register(frame_record* frame, frame_cache_slot& slot, int regnum) const override
    {
        return slot.get<epilogue_cache>()->saved_regs.prev_register(frame, regnum);
    }
};

constexpr epilogue_unwinder ppc_epilogue_unwind;

} // namespace

bool ppc_in_undescribed_epilogue(core_addr pc)
{
    if (!has_stack_frames())
        return false;
    frame_record* innermost = get_current_frame();
    return get_frame_pc(innermost) == pc && frame_unwinder_is(innermost, &ppc_epilogue_unwind);
}

void ppc_add_epilogue_unwinder(kivarch* arch)
{
    frame_unwind_prepend_unwinder(arch, &ppc_epilogue_unwind);
}

} // namespace kiv
