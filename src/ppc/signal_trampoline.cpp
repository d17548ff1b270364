// The frame that a handler of a signal returns into. The system calls a handler as if from a trampoline in its page of
// services, which asks for the interrupted registers back; they lie on the stack above the handler's frame.
#include "ppc/unwinding.h"

#include "frame/frame.h"
#include "frame/trampoline_frames.h"
#include "ppc/instruction.h"
#include "ppc/registers.h"

namespace kiv {

namespace {

// "li r0,0x1d1" names the service that "sc" asks for.
constexpr tramp_frame::instruction handler_return_code[] = {{0x380001d1, ~0u}, {0x44000002, ~0u}};

// The registers follow the back chain and the word where the handler saves its return address, in the order of an
// exception context: flags, trap type, msr, ip, r0 to r31, cr, xer, ctr, lr, dsisr, dar, f0 to f31 and fpscr, whose
// register is the low half of its 8 bytes.
constexpr core_addr context_offset = 16;
constexpr core_addr msr_offset = 8, ip_offset = 12, gpr_offset = 16, cr_offset = 144, xer_offset = 148,
                    ctr_offset = 152, lr_offset = 156, fpr_offset = 168, fpscr_offset = 428;

void init_handler_return_frame(const tramp_frame&, frame_record* frame, trad_frame_cache& cache, core_addr start)
{
    const ppc_tdep& tdep = get_ppc_tdep(get_frame_arch(frame));
    const core_addr sp = get_frame_register_unsigned(frame, PPC_SP_REGNUM);
    const core_addr context = sp + context_offset;

    for (int i = 0; i < ppc_bank_size; i++)
        cache.saved_regs.set_address(PPC_R0_REGNUM + i, context + gpr_offset + 4 * i);
    if (tdep.ppc_fp0_regnum >= 0)
        for (int i = 0; i < ppc_bank_size; i++)
            cache.saved_regs.set_address(tdep.ppc_fp0_regnum + i, context + fpr_offset + 8 * i);
    if (tdep.ppc_fpscr_regnum >= 0)
        cache.saved_regs.set_address(tdep.ppc_fpscr_regnum, context + fpscr_offset);
    cache.saved_regs.set_address(PPC_PC_REGNUM, context + ip_offset);
    cache.saved_regs.set_address(PPC_MSR_REGNUM, context + msr_offset);
    cache.saved_regs.set_address(PPC_CR_REGNUM, context + cr_offset);
    cache.saved_regs.set_address(PPC_XER_REGNUM, context + xer_offset);
    cache.saved_regs.set_address(PPC_CTR_REGNUM, context + ctr_offset);
    cache.saved_regs.set_address(PPC_LR_REGNUM, context + lr_offset);
    cache.id = frame_id_build(sp, start);
    cache.base = sp;
}

constexpr tramp_frame handler_return_frame{SIGTRAMP_FRAME, ppc_instruction_size, handler_return_code,
                                           init_handler_return_frame};

} // namespace

void ppc_add_signal_trampoline_unwinder(kivarch* arch)
{
    tramp_frame_prepend_unwinder(arch, handler_return_frame);
}

} // namespace kiv
