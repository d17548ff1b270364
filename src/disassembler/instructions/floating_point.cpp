// Floating point: binary, decimal, and pairs of singles.
#include "disassembler/instructions/table.h"

#include <string>

namespace kiv::ppc_instructions {

// clang-format off
// A processor whose floating point is in the general registers has none of the usual kind.
constexpr families classic = {shared, efs};
constexpr families powerpc_only = {ppc, efs};

static void add_transfers(table& t)
{
    t.add(PRIMARY, {FRT, D, RA0}, classic, {
        {"lfs", 48}, {"lfsu", 49}, {"lfd", 50}, {"lfdu", 51}, {"stfs", 52}, {"stfsu", 53}, {"stfd", 54},
        {"stfdu", 55}});
    t.add(X(31), {FRT, RA0, RB}, classic, {
        {"lfsx", 535}, {"lfsux", 567}, {"lfdx", 599}, {"lfdux", 631}, {"stfsx", 663}, {"stfsux", 695}, {"stfdx", 727},
        {"stfdux", 759}});
    t.add(X(31), {FRS, RA0, RB}, powerpc_only, {{"stfiwx", 983}});
    t.add(X(31), {FRT, RA0, RB}, power6 | a2 | ppc476, {{"lfiwax", 855}});
    t.add(X(31), {FRT, RA0, RB}, power7 | a2, {{"lfiwzx", 887}});
    t.add(PRIMARY, {FRT, DS, RA0}, {power6, power7}, {{"lfdp", 57}, {"stfdp", 61}});
    t.add(X(31), {FRT, RA0, RB}, {power6, power7}, {{"lfdpx", 791}, {"stfdpx", 919}});
    t.add(X(31), {FRT, RB}, {power6, power7}, {{"mffgpr", 607}});
    t.add(X(31), {RT, FRB}, {power6, power7}, {{"mftgpr", 735}});
    t.add(X(31), {FRT, RA0, RB}, e500mc | a2, {{"lfdepx", 607}, {"stfdepx", 735}});
    t.add(X(31), {FRT, RA, RB}, e500mc, {{"lfddx", 803}, {"stfddx", 931}});
}

static void add_arithmetic(table& t)
{
    t.add(X(63), {FRT, FRA, FRB}, classic, {{"fdiv[.]|fd[.]", 18}, {"fsub[.]|fs[.]", 20}, {"fadd[.]|fa[.]", 21}});
    t.add(X(59), {FRT, FRA, FRB}, powerpc_only, {{"fdivs[.]", 18}, {"fsubs[.]", 20}, {"fadds[.]", 21}});
    t.add(X(63), {FRT, FRA, FRC}, classic, {{"fmul[.]|fm[.]", 25}});
    t.add(X(59), {FRT, FRA, FRC}, powerpc_only, {{"fmuls[.]", 25}});
    t.add(X(63), {FRT, FRA, FRC, FRB}, classic, {
        {"fmsub[.]|fms[.]", 28}, {"fmadd[.]|fma[.]", 29}, {"fnmsub[.]|fnms[.]", 30}, {"fnmadd[.]|fnma[.]", 31}});
    t.add(X(59), {FRT, FRA, FRC, FRB}, powerpc_only, {
        {"fmsubs[.]", 28}, {"fmadds[.]", 29}, {"fnmsubs[.]", 30}, {"fnmadds[.]", 31}});
    t.add(X(63), {FRT, FRA, FRC, FRB}, powerpc_only, {{"fsel[.]", 23}});
    t.add(X(63), {FRT, FRB}, {ppc | power2, efs}, {{"fsqrt[.]", 22}});
    t.add(X(63), {FRT, FRB}, powerpc_only, {{"frsqrte[.]", 26}});
    t.add(X(59), {FRT, FRB}, powerpc_only, {{"fsqrts[.]", 22}, {"fres[.]", 24}});
    t.add(X(63), {FRT, FRB}, power5, {
        {"fre[.]", 24}, {"frin[.]", 392}, {"friz[.]", 424}, {"frip[.]", 456}, {"frim[.]", 488}});
    t.add(X(59), {FRT, FRB}, power5, {{"frsqrtes[.]", 26}});

    t.add(X(63), {FRT, FRB}, classic, {
        {"frsp[.]", 12}, {"fctiw[.]|fcir[.]", 14}, {"fctiwz[.]|fcirz[.]", 15}, {"fneg[.]", 40}, {"fmr[.]", 72},
        {"fnabs[.]", 136}, {"fabs[.]", 264}});
    t.add(X(63), {FRT, FRA, FRB}, power6 | a2 | ppc476, {{"fcpsgn[.]", 8}});
    t.add(X(63), {FRT, FRB}, ppc64 | ppc476, {{"fctid[.]", 814}, {"fctidz[.]", 815}, {"fcfid[.]", 846}});
    t.add(X(63), {FRT, FRB}, power7 | a2, {
        {"fctiwu[.]", 142}, {"fctiwuz[.]", 143}, {"fctidu[.]", 942}, {"fctiduz[.]", 943}, {"fcfidu[.]", 974}});
    t.add(X(59), {FRT, FRB}, power7 | a2, {{"fcfids[.]", 846}, {"fcfidus[.]", 974}});

    t.add(X(63), {BF, FRA, FRB}, classic, {{"fcmpu", 0}, {"fcmpo", 32}});
    t.add(X(63), {BF, FRA, FRB}, power7, {{"ftdiv", 128}});
    t.add(X(63), {BF, FRB}, power7, {{"ftsqrt", 160}});
}

static void add_status(table& t)
{
    const ppc_operand W = optional(field(16, 1));
    t.add(X(63), {FRT}, classic, {{"mffs[.]", 583}});
    t.add(X(63), {BF, BFA}, classic, {{"mcrfs", 64}});
    t.add(X(63), {field(21, 5)}, classic, {{"mtfsb1[.]", 38}, {"mtfsb0[.]", 70}});
    t.add(X(63), {field(23, 3), field(12, 4), W}, classic, {{"mtfsfi[.]", 134}});
    t.add(X(63), {field(17, 8), FRB, optional(field(25, 1)), W}, classic, {{"mtfsf[.]", 711}});
}

void add_floating_point(table& t)
{
    add_transfers(t);
    add_arithmetic(t);
    add_status(t);
}

// Most operations exist for 64 bits, and with a "q" for the 128 bits of a pair of registers.
void add_decimal(table& t)
{
    const ppc_operand RMC = field(9, 2), R = field(16, 1), SP = field(19, 2), S = field(20, 1), SIX = field(10, 6);
    auto both = [&](const std::vector<ppc_operand>& operands, const char* suffix,
                    std::initializer_list<entry> entries) {
        for (const auto& [stem, number] : entries) {
            t.add(X(59), operands, power6, {{std::string(stem) + suffix, number}});
            t.add(X(63), operands, power6, {{std::string(stem) + "q" + suffix, number}});
        }
    };
    both({FRT, FRA, FRB}, "[.]", {{"dadd", 2}, {"dmul", 34}, {"dsub", 514}, {"ddiv", 546}, {"diex", 866}});
    both({FRT, FRA, FRB, RMC}, "[.]", {{"dqua", 3}, {"drrnd", 35}});
    both({SIMM, FRT, FRB, RMC}, "[.]", {{"dquai", 67}});
    both({R, FRT, FRB, RMC}, "[.]", {{"drintx", 99}, {"drintn", 227}});
    both({FRT, FRA, SIX}, "[.]", {{"dscli", 66}, {"dscri", 98}});
    both({FRT, FRB}, "[.]", {{"dctfix", 290}, {"dxex", 354}, {"dcffix", 802}});
    both({SP, FRT, FRB}, "[.]", {{"ddedpd", 322}});
    both({S, FRT, FRB}, "[.]", {{"denbcd", 834}});
    both({BF, FRA, FRB}, "", {{"dcmpo", 130}, {"dtstex", 162}, {"dcmpu", 642}, {"dtstsf", 674}});
    both({BF, FRA, SIX}, "", {{"dtstdc", 194}, {"dtstdg", 226}});
    t.add(X(59), {FRT, FRB}, power6, {{"dctdp[.]", 258}, {"drsp[.]", 770}});
    t.add(X(63), {FRT, FRB}, power6, {{"dctqpq[.]", 258}, {"drdpq[.]", 770}});
}

// The loads and stores say whether there is only one value, and which register tells how it is quantised.
void add_paired_single(table& t)
{
    t.add(PRIMARY, {FRT, displacement(with_sign(field(0, 12))), RA0, field(15, 1), field(12, 3)}, paired_single, {
        {"psq_l", 56}, {"psq_lu", 57}, {"psq_st", 60}, {"psq_stu", 61}});
    t.add(X(4), {FRT, RA0, RB, field(10, 1), field(7, 3)}, paired_single, {
        {"psq_lx", 6}, {"psq_stx", 7}, {"psq_lux", 38}, {"psq_stux", 39}});
    t.add(X(4), {BF, FRA, FRB}, paired_single, {{"ps_cmpu0", 0}, {"ps_cmpo0", 32}, {"ps_cmpu1", 64}, {"ps_cmpo1", 96}});
    t.add(X(4), {FRT, FRA, FRB}, paired_single, {
        {"ps_div[.]", 18}, {"ps_sub[.]", 20}, {"ps_add[.]", 21}, {"ps_merge00[.]", 528}, {"ps_merge01[.]", 560},
        {"ps_merge10[.]", 592}, {"ps_merge11[.]", 624}});
    t.add(X(4), {FRT, FRA, FRC}, paired_single, {{"ps_muls0[.]", 12}, {"ps_muls1[.]", 13}, {"ps_mul[.]", 25}});
    t.add(X(4), {FRT, FRA, FRC, FRB}, paired_single, {
        {"ps_sum0[.]", 10}, {"ps_sum1[.]", 11}, {"ps_madds0[.]", 14}, {"ps_madds1[.]", 15}, {"ps_sel[.]", 23},
        {"ps_msub[.]", 28}, {"ps_madd[.]", 29}, {"ps_nmsub[.]", 30}, {"ps_nmadd[.]", 31}});
    t.add(X(4), {FRT, FRB}, paired_single, {
        {"ps_res[.]", 24}, {"ps_rsqrte[.]", 26}, {"ps_neg[.]", 40}, {"ps_mr[.]", 72}, {"ps_nabs[.]", 136},
        {"ps_abs[.]", 264}});
    t.add(X(4), {RA0, RB}, paired_single, {{"dcbz_l", 1014}});
}
// clang-format on

} // namespace kiv::ppc_instructions
