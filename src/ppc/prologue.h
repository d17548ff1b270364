// Finding out from a function's first instructions where its body starts and what its frame looks like.

#pragma once

#include "common/basic_types.h"

namespace kiv {

struct kivarch;

// The registers of one file that are saved side by side, from `lowest` up to the last.
struct ppc_save_area {
    int lowest = -1; // -1 if none is saved
    int offset = 0;  // of the lowest one's slot

    void note(int reg, int slot_offset)
    {
        if (lowest == -1 || reg < lowest)
            *this = {reg, slot_offset};
    }
};

// Offsets are from the caller's stack pointer.
struct ppc_prologue_data {
    core_addr body_start = 0;   // just past the last instruction that belongs to the prologue
    bool reached_limit = false; // every instruction up to the limit was seen

    int offset = 0;         // the size of the frame
    bool frameless = true;  // nothing suggests that the function has a frame
    bool allocated = false; // the stack pointer was seen to move
    bool nosavedpc = true;  // the link register was not seen saved
    bool used_bl = false;   // the prologue makes a call
    int alloca_reg = -1;    // the frame pointer
    int lr_register = -1;   // holds the return address, which has not been stored yet

    ppc_save_area gprs, fprs, vrs, evs;
    uint32_t gpr_mask = 0; // which of the general registers are saved

    // 0 if the register is not saved.
    int lr_offset = 0;
    int cr_offset = 0;
    int vrsave_offset = 0;
};

// Looks at the instructions from `start` up to, but without, `limit`.
ppc_prologue_data rs6000_analyze_prologue(kivarch* arch, core_addr start, core_addr limit);

core_addr rs6000_skip_prologue(kivarch* arch, core_addr pc);

// Passes over the call with which main sets up the run-time system of the embedded ABI.
core_addr rs6000_skip_main_prologue(kivarch* arch, core_addr pc);

} // namespace kiv
