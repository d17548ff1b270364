// The names of the PowerPC registers, and the numbers by which debug information and the simulator know them.

#include "ppc/registers.h"

#include "arch/defaults.h"
#include "arch/description_registers.h"
#include "arch/user_registers.h"
#include "common/errors.h"
#include "utility/format.h"

#include <initializer_list>

namespace kiv {

namespace {

// `count` consecutive numbers from `first` on stand for the numbers from `target` on. A negative target is a bank
// that this variant lacks, and its numbers stand for no register.
struct number_range {
    int first;
    int count;
    int target;
};

int translate(int number, std::initializer_list<number_range> ranges)
{
    for (const number_range& range : ranges)
        if (number >= range.first && number < range.first + range.count)
            return range.target < 0 ? -1 : range.target + (number - range.first);
    return number;
}

void set_sim_regno(std::vector<int>& table, int regnum, int sim_regno)
{
    KIV_ASSERT(table[regnum] == -1);
    table[regnum] = sim_regno;
}

std::vector<int> make_sim_regno_table(kivarch* arch)
{
    const ppc_tdep& tdep = get_ppc_tdep(arch);
    std::vector<int> table(kivarch_num_regs(arch), -1);
    const number_range ranges[] = {
        {PPC_R0_REGNUM, ppc_bank_size, 0},
        {tdep.ppc_fp0_regnum, ppc_bank_size, 32},
        {tdep.ppc_vr0_regnum, ppc_bank_size, 64},
        {tdep.ppc_ev0_upper_regnum, ppc_bank_size, 96},
        {PPC_PC_REGNUM, 1, 176},
        {PPC_MSR_REGNUM, 1, 177},
        {PPC_CR_REGNUM, 1, 178},
        {tdep.ppc_fpscr_regnum, 1, 179},
        {tdep.ppc_acc_regnum, 1, 180},
        {tdep.ppc_vrsave_regnum - 1, 1, 181},
    };
    for (const number_range& range : ranges)
        for (int i = 0; range.first >= 0 && i < range.count; i++)
            set_sim_regno(table, range.first + i, range.target + i);

    // The segment registers have no fixed numbers.
    for (int i = 0; i < 16; i++)
        if (int regnum = user_reg_map_name_to_regnum(arch, string_printf("sr%d", i)); regnum >= 0)
            set_sim_regno(table, regnum, 160 + i);
    return table;
}

} // namespace

bool ppc_floating_point_unit_p(kivarch* arch)
{
    const ppc_tdep& tdep = get_ppc_tdep(arch);
    return tdep.ppc_fp0_regnum >= 0 && tdep.ppc_fpscr_regnum >= 0;
}

bool ppc_vsx_register_p(kivarch* arch, int regnum)
{
    return ppc_register_in_range(regnum, get_ppc_tdep(arch).ppc_vsr0_upper_regnum, ppc_bank_size);
}

std::string_view rs6000_register_name(kivarch* arch, int regnum)
{
    // The upper halves are anonymous: users see the whole registers, which are pseudo registers.
    const ppc_tdep& tdep = get_ppc_tdep(arch);
    if (ppc_register_in_range(regnum, tdep.ppc_ev0_upper_regnum, ppc_bank_size) || ppc_vsx_register_p(arch, regnum))
        return {};
    return tdesc_register_name(arch, regnum);
}

int rs6000_dwarf2_reg_to_regnum(kivarch* arch, int number)
{
    // The eight condition-register fields are parts of cr: a frame that saves any of them has saved the whole
    // register, which is what restores cr in its caller.
    constexpr int first_cr_field = 86;
    if (number >= first_cr_field && number < first_cr_field + 8)
        return PPC_CR_REGNUM;
    const ppc_tdep& tdep = get_ppc_tdep(arch);
    return translate(number, {
                                 {0, ppc_bank_size, PPC_R0_REGNUM},
                                 {32, ppc_bank_size, tdep.ppc_fp0_regnum},
                                 {64, 1, PPC_CR_REGNUM},
                                 {67, 1, tdep.ppc_vrsave_regnum - 1},
                                 {99, 1, tdep.ppc_acc_regnum},
                                 {100, 1, tdep.ppc_mq_regnum},
                                 {101, 1, PPC_XER_REGNUM},
                                 {108, 1, PPC_LR_REGNUM},
                                 {109, 1, PPC_CTR_REGNUM},
                                 {356, 1, tdep.ppc_vrsave_regnum},
                                 {612, 1, tdep.ppc_spefscr_regnum},
                                 {1124, ppc_bank_size, tdep.ppc_vr0_regnum},
                                 {1200, ppc_bank_size, tdep.ppc_ev0_regnum},
                             });
}

int rs6000_stab_reg_to_regnum(kivarch* arch, int number)
{
    const ppc_tdep& tdep = get_ppc_tdep(arch);
    return translate(number, {
                                 {0, ppc_bank_size, PPC_R0_REGNUM},
                                 {32, ppc_bank_size, tdep.ppc_fp0_regnum},
                                 {64, 1, tdep.ppc_mq_regnum},
                                 {65, 1, PPC_LR_REGNUM},
                                 {66, 1, PPC_CTR_REGNUM},
                                 {76, 1, PPC_XER_REGNUM},
                                 {77, ppc_bank_size, tdep.ppc_vr0_regnum},
                                 {109, 1, tdep.ppc_vrsave_regnum},
                                 {110, 1, tdep.ppc_vrsave_regnum - 1},
                                 {111, 1, tdep.ppc_acc_regnum},
                                 {112, 1, tdep.ppc_spefscr_regnum},
                                 {1200, ppc_bank_size, tdep.ppc_ev0_regnum},
                             });
}

int rs6000_adjust_frame_regnum(kivarch*, int number, bool from_eh_frame)
{
    // Compilers use their own numbering throughout .eh_frame, and in .debug_frame too for the link register and for
    // the condition-register fields, which a prologue saves with one of them.
    constexpr number_range cr_fields{68, 8, 86};
    if (!from_eh_frame)
        return translate(number, {{65, 1, 108}, cr_fields});
    return translate(number, {
                                 {64, 1, 100},              // mq
                                 {65, 1, 108},              // lr
                                 {66, 1, 109},              // ctr
                                 cr_fields,
                                 {76, 1, 101},              // xer
                                 {77, ppc_bank_size, 1124}, // vr0 to vr31
                                 {109, 1, 356},             // vrsave
                                 {110, 1, 67},              // vscr
                                 {111, 1, 99},              // acc
                                 {112, 1, 612},             // spefscr
                             });
}

int rs6000_register_sim_regno(kivarch* arch, int regnum)
{
    KIV_ASSERT(0 <= regnum && regnum <= kivarch_num_cooked_regs(arch));
    ppc_tdep& tdep = get_ppc_tdep(arch);
    if (tdep.sim_regno.empty())
        tdep.sim_regno = make_sim_regno_table(arch);
    if (regnum < kivarch_num_regs(arch) && tdep.sim_regno[regnum] >= 0)
        return tdep.sim_regno[regnum];
    return no_sim_regno;
}

} // namespace kiv
