// The registers of the PowerPC architectures, and the private record that says which of them a variant has.

#pragma once

#include "arch/kivarch.h"

namespace kiv {

// The raw registers have the same numbers in every variant; a variant simply lacks some of them.
enum ppc_regnum : int {
    PPC_R0_REGNUM = 0,
    PPC_SP_REGNUM = 1,
    PPC_TOC_REGNUM = 2,
    PPC_F0_REGNUM = 32,
    PPC_PC_REGNUM = 64,
    PPC_MSR_REGNUM = 65,
    PPC_CR_REGNUM = 66,
    PPC_LR_REGNUM = 67,
    PPC_CTR_REGNUM = 68,
    PPC_XER_REGNUM = 69,
    PPC_FPSCR_REGNUM = 70,
    PPC_MQ_REGNUM = 71,
    PPC_EV0_UPPER_REGNUM = 72,
    PPC_ACC_REGNUM = 104,
    PPC_SPEFSCR_REGNUM = 105,
    PPC_VR0_REGNUM = 106,
    PPC_VSCR_REGNUM = 138,
    PPC_VRSAVE_REGNUM = 139,
    PPC_VSR0_UPPER_REGNUM = 140,
    PPC_NUM_REGS = 172,
};

// The sizes of the register files.
constexpr int ppc_bank_size = 32;
constexpr int ppc_decimal_count = 16;
constexpr int ppc_vsx_count = 64;

enum class ppc_vector_abi { automatic, generic, altivec, spe };

struct ppc_tdep : kivarch_family_data {
    int wordsize = 4;
    bool soft_float = false; // floating-point values are passed as on a machine without floating-point registers
    ppc_vector_abi vector_abi = ppc_vector_abi::generic;

    static constexpr int ppc_gp0_regnum = PPC_R0_REGNUM;
    static constexpr int ppc_toc_regnum = PPC_TOC_REGNUM;
    static constexpr int ppc_ps_regnum = PPC_MSR_REGNUM;
    static constexpr int ppc_cr_regnum = PPC_CR_REGNUM;
    static constexpr int ppc_lr_regnum = PPC_LR_REGNUM;
    static constexpr int ppc_ctr_regnum = PPC_CTR_REGNUM;
    static constexpr int ppc_xer_regnum = PPC_XER_REGNUM;

    // The optional raw registers; -1 where the variant has none.
    int ppc_fp0_regnum = -1;
    int ppc_fpscr_regnum = -1;
    int ppc_mq_regnum = -1;
    int ppc_vr0_regnum = -1;
    int ppc_vrsave_regnum = -1; // vscr comes just before it
    int ppc_vsr0_upper_regnum = -1;
    int ppc_ev0_upper_regnum = -1;
    int ppc_acc_regnum = -1;
    int ppc_spefscr_regnum = -1;

    // The first of each range of pseudo registers, likewise.
    int ppc_ev0_regnum = -1;
    int ppc_dl0_regnum = -1;
    int ppc_vsr0_regnum = -1;
    int ppc_efpr0_regnum = -1;

    // Where, above its caller's stack pointer, a function saves the link register.
    int lr_frame_offset = 4;

    // Made on first use.
    std::vector<int> sim_regno;
    type* ppc_builtin_type_vec64 = nullptr;
    type* ppc_builtin_type_vec128 = nullptr;
};

inline ppc_tdep& get_ppc_tdep(kivarch* arch)
{
    return *static_cast<ppc_tdep*>(kivarch_tdep(arch));
}

// Whether the register is among `count` that start at `first`, which is -1 for a range that the variant lacks.
constexpr bool ppc_register_in_range(int regnum, int first, int count)
{
    return first >= 0 && regnum >= first && regnum < first + count;
}

bool ppc_floating_point_unit_p(kivarch* arch);
bool ppc_vsx_register_p(kivarch* arch, int regnum);

std::string_view rs6000_register_name(kivarch* arch, int regnum);
int rs6000_dwarf2_reg_to_regnum(kivarch* arch, int number);
int rs6000_stab_reg_to_regnum(kivarch* arch, int number);
int rs6000_register_sim_regno(kivarch* arch, int regnum);

// Turns a register number found in call-frame information into a DWARF register number.
int rs6000_adjust_frame_regnum(kivarch* arch, int number, bool from_eh_frame);

} // namespace kiv
