// Integer arithmetic, comparison, logic, shifts and rotations.
#include "disassembler/instructions/table.h"

namespace kiv::ppc_instructions {

// clang-format off
static void add_arithmetic(table& t)
{
    t.add(PRIMARY, {RT, SI}, renamed, {{"li|lil", 14}, {"lis|liu", 15}});
    t.add(PRIMARY, {RT, RA0, SI}, renamed, {{"addi", 14}, {"addis|cau", 15}});
    t.add(PRIMARY, {RT, RA, SI}, renamed, {{"mulli|muli", 7}, {"subfic|sfi", 8}, {"addic|ai", 12}, {"addic.|ai.", 13}});

    t.add(X(31), {RT, RA, RB}, shared, {
        {"subfc[o][.]|sf[o][.]", 8}, {"addc[o][.]|a[o][.]", 10}, {"subfe[o][.]|sfe[o][.]", 136},
        {"adde[o][.]|ae[o][.]", 138}, {"mullw[o][.]|muls[o][.]", 235}, {"add[o][.]|cax[o][.]", 266}});
    t.add(X(31), {RT, RA}, shared, {
        {"neg[o][.]", 104}, {"subfze[o][.]|sfze[o][.]", 200}, {"addze[o][.]|aze[o][.]", 202},
        {"subfme[o][.]|sfme[o][.]", 232}, {"addme[o][.]|ame[o][.]", 234}});
    t.add(X(31), {RT, RA, RB}, ppc | vle, {
        {"mulhwu[.]", 11}, {"subf[o][.]", 40}, {"mulhw[.]", 75}, {"divwu[o][.]", 459}, {"divw[o][.]", 491}});
    t.add(X(31), {RT, RA, RB}, ppc64, {
        {"mulhdu[.]", 9}, {"mulhd[.]", 73}, {"mulld[o][.]", 233}, {"divdu[o][.]", 457}, {"divd[o][.]", 489}});
    t.add(X(31), {RT, RA, RB}, power7 | a2, {
        {"divdeu[o][.]", 393}, {"divweu[o][.]", 395}, {"divde[o][.]", 425}, {"divwe[o][.]", 427}});
    t.add(X(31), {RT, RA, RB}, power6, {{"addg6s", 74}});
    t.add(X(31), {RA, RS}, power6, {{"cdtbcd", 282}, {"cbcdtd", 314}});
}

static void add_comparisons(table& t)
{
    const ppc_operand CR = optional(BF);
    const uint32_t doubleword = fixed(L, 1);
    t.add(PRIMARY, {CR, RA, UI}, renamed, {{"cmplwi", 10}});
    t.add(PRIMARY, {CR, RA, SI}, renamed, {{"cmpwi", 11}});
    t.add(X(31), {CR, RA, RB}, renamed | vle, {{"cmpw", 0}, {"cmplw", 32}});
    t.add(PRIMARY.with(doubleword), {CR, RA, UI}, ppc64, {{"cmpldi", 10}});
    t.add(PRIMARY.with(doubleword), {CR, RA, SI}, ppc64, {{"cmpdi", 11}});
    t.add(X(31).with(doubleword), {CR, RA, RB}, ppc64, {{"cmpd", 0}, {"cmpld", 32}});
    t.add(PRIMARY, {BF, L, RA, UI}, ppc, {{"cmpli", 10}});
    t.add(PRIMARY, {BF, L, RA, SI}, ppc, {{"cmpi", 11}});
    t.add(X(31), {BF, L, RA, RB}, ppc, {{"cmp", 0}, {"cmpl", 32}});

    // The number of the bit stands above the five of the opcode.
    t.add(X(31), {RT, RA0, RB}, isel | titan, {{"isellt", 15}, {"iselgt", 15 + 32}, {"iseleq", 15 + 64}});
    t.add(X(31), {RT, RA0, RB, field(6, 5)}, isel | titan, {{"isel", 15}});
}

static void add_logic(table& t)
{
    t.add(PRIMARY, {}, renamed, {{"nop", 24}, {"xnop", 26}});
    t.add(PRIMARY, {RA, RS, UI}, renamed, {
        {"ori|oril", 24}, {"oris|oriu", 25}, {"xori|xoril", 26}, {"xoris|xoriu", 27}, {"andi.|andil.", 28},
        {"andis.|andiu.", 29}});
    t.add(X(31), {RA, RS, RB_IS_RS}, shared, {{"not[.]", 124}, {"mr[.]", 444}});
    t.add(X(31), {RA, RS, RB}, shared, {
        {"and[.]", 28}, {"andc[.]", 60}, {"nor[.]", 124}, {"eqv[.]", 284}, {"xor[.]", 316}, {"orc[.]", 412},
        {"or[.]", 444}, {"nand[.]", 476}});
    t.add(X(31), {RA, RS}, shared, {{"cntlzw[.]|cntlz[.]", 26}, {"extsh[.]|exts[.]", 922}});
    t.add(X(31), {RA, RS}, ppc | vle, {{"extsb[.]", 954}});
    t.add(X(31), {RA, RS}, ppc64, {{"cntlzd[.]", 58}, {"extsw[.]", 986}});
    t.add(X(31), {RA, RS}, power5, {{"popcntb", 122}});
    t.add(X(31), {RA, RS}, power6 | a2 | ppc476, {{"prtyw", 154}, {"prtyd", 186}});
    t.add(X(31), {RA, RS, RB}, power6 | a2 | ppc476, {{"cmpb", 508}});
    t.add(X(31), {RA, RS}, power7 | a2, {{"popcntw", 378}, {"popcntd", 506}});
    t.add(X(31), {RA, RS, RB}, power7 | a2, {{"bpermd", 252}});
    t.add(X(31), {RA, RS, RB}, ppc403 | ppc440 | titan, {{"dlmzb[.]", 78}});
}

static void add_shifts(table& t)
{
    const form to_last_bit = PRIMARY.with(fixed(ME, 31));
    t.add(to_last_bit, {RA, RS, SH}, renamed, {{"rotlwi[.]", 21}});
    t.add(to_last_bit, {RA, RS, MB}, renamed, {{"clrlwi[.]", 21}});
    t.add(to_last_bit, {RA, RS, RB}, renamed, {{"rotlw[.]", 23}});
    t.add(PRIMARY, {RA, RS, SH, MB, ME}, renamed, {{"rlwimi[.]|rlimi[.]", 20}, {"rlwinm[.]|rlinm[.]", 21}});
    t.add(PRIMARY, {RA, RS, RB, MB, ME}, renamed, {{"rlwnm[.]|rlnm[.]", 23}});
    t.add(X(31), {RA, RS, RB}, shared, {{"slw[.]|sl[.]", 24}, {"srw[.]|sr[.]", 536}, {"sraw[.]|sra[.]", 792}});
    t.add(X(31), {RA, RS, SH}, shared, {{"srawi[.]|srai[.]", 824}});

    const form MD = extended(30, 2);
    t.add(MD, {RA, RS, SH6}, ppc64, {{"rotldi[.]", 0}});
    t.add(MD, {RA, RS, MB6}, ppc64, {{"clrldi[.]", 0}});
    t.add(MD, {RA, RS, SH6, MB6}, ppc64, {{"rldicl[.]", 0}, {"rldicr[.]", 1}, {"rldic[.]", 2}, {"rldimi[.]", 3}});
    t.add(X(30), {RA, RS, RB}, ppc64, {{"rotld[.]", 8}});
    t.add(X(30), {RA, RS, RB, MB6}, ppc64, {{"rldcl[.]", 8}, {"rldcr[.]", 9}});
    t.add(X(31), {RA, RS, RB}, ppc64, {{"sld[.]", 27}, {"srd[.]", 539}, {"srad[.]", 794}});
    t.add(extended(31, 2), {RA, RS, SH6}, ppc64, {{"sradi[.]", 413}});
}

void add_fixed_point(table& t)
{
    add_arithmetic(t);
    add_comparisons(t);
    add_logic(t);
    add_shifts(t);
}

// The 405's and 440's operations on halfwords.
void add_multiply_accumulate(table& t)
{
    t.add(X(4), {RT, RA, RB}, ppc405 | ppc440 | titan, {
        {"mulhhwu[.]", 8}, {"machhwu[o][.]", 12}, {"mulhhw[.]", 40}, {"machhw[o][.]", 44}, {"nmachhw[o][.]", 46},
        {"machhwsu[o][.]", 76}, {"machhws[o][.]", 108}, {"nmachhws[o][.]", 110},
        {"mulchwu[.]", 136}, {"macchwu[o][.]", 140}, {"mulchw[.]", 168}, {"macchw[o][.]", 172}, {"nmacchw[o][.]", 174},
        {"macchwsu[o][.]", 204}, {"macchws[o][.]", 236}, {"nmacchws[o][.]", 238},
        {"mullhwu[.]", 392}, {"maclhwu[o][.]", 396}, {"mullhw[.]", 424}, {"maclhw[o][.]", 428}, {"nmaclhw[o][.]", 430},
        {"maclhwsu[o][.]", 460}, {"maclhws[o][.]", 492}, {"nmaclhws[o][.]", 494}});
}
// clang-format on

} // namespace kiv::ppc_instructions
