// The variable-length encoding. Most instructions of major opcodes 4 and 31 it has in common with the usual one.
#include "disassembler/instructions/table.h"

namespace kiv::ppc_instructions {

// clang-format off
constexpr form SHORT = {.bits = 0, .shift = 0, .width_mask = 0xffff};

// SHORT adds no bits and no shift, so the numbers are whole 16-bit opcodes. Its width mask keeps a
// row's mask within 16 bits, by which is_short() tells it from a long instruction.
static void add_short_instructions(table& t)
{
    // se_nop is se_or of r0 with r0, both 0x4400, and must be entered before the se_or row.
    t.add(SHORT, {}, vle, {
        {"se_illegal", 0x0}, {"se_isync", 0x1}, {"se_sc", 0x2}, {"se_blr[l]", 0x4}, {"se_bctr[l]", 0x6},
        {"se_rfi", 0x8}, {"se_rfci", 0x9}, {"se_rfdi", 0xa}, {"se_rfmci", 0xb}, {"se_nop", 0x4400}});
    t.add(SHORT, {RX}, vle, {
        {"se_not", 0x20}, {"se_neg", 0x30}, {"se_mflr", 0x80}, {"se_mtlr", 0x90}, {"se_mfctr", 0xa0},
        {"se_mtctr", 0xb0}, {"se_extzb", 0xc0}, {"se_extsb", 0xd0}, {"se_extzh", 0xe0}, {"se_extsh", 0xf0}});
    // The alternate field reaches r8 to r23, the normal one r0 to r7 and r24 to r31: 0x0293 is
    // se_mtar r11, r25.
    t.add(SHORT, {ARX, RY}, vle, {{"se_mtar", 0x200}});
    t.add(SHORT, {RX, ARY}, vle, {{"se_mfar", 0x300}});
    // se_and. has its own entry because its record bit is bit 8, while bits 0 to 7 hold the two
    // registers.
    t.add(SHORT, {RX, RY}, vle, {
        {"se_mr", 0x100}, {"se_add", 0x400}, {"se_mullw", 0x500}, {"se_sub", 0x600}, {"se_subf", 0x700},
        {"se_cmp", 0xc00}, {"se_cmpl", 0xd00}, {"se_cmph", 0xe00}, {"se_cmphl", 0xf00}, {"se_srw", 0x4000},
        {"se_sraw", 0x4100}, {"se_slw", 0x4200}, {"se_or", 0x4400}, {"se_andc", 0x4500}, {"se_and", 0x4600},
        {"se_and.", 0x4700}});
    // OIMM is stored less one, so it runs from 1 to 32: 0x2013 adds 2 to r3. The field reaches bit
    // 8, hence the step of 0x200 between the numbers.
    t.add(SHORT, {RX, OIMM}, vle, {
        {"se_addi", 0x2000}, {"se_cmpli", 0x2200}, {"se_subi", 0x2400}, {"se_subi.", 0x2600}});
    t.add(SHORT, {RX, field(4, 5)}, vle, {
        {"se_cmpi", 0x2a00}, {"se_bmaski", 0x2c00}, {"se_andi", 0x2e00}, {"se_bclri", 0x6000}, {"se_bgeni", 0x6200},
        {"se_bseti", 0x6400}, {"se_btsti", 0x6600}, {"se_srwi", 0x6800}, {"se_srawi", 0x6a00}, {"se_slwi", 0x6c00}});
    t.add(SHORT, {RX, field(4, 7)}, vle, {{"se_li", 0x4800}});
    // The offsets are unsigned and count in units of the access size: up to 15 for bytes, 30 for
    // halfwords and 60 for words. For example 0xc143 is se_lwz r4, 4(r3).
    t.add(SHORT, {RZ, displacement(field(8, 4)), RX}, vle, {{"se_lbz", 0x8000}, {"se_stb", 0x9000}});
    t.add(SHORT, {RZ, displacement(field(8, 4), 1), RX}, vle, {{"se_lhz", 0xa000}, {"se_sth", 0xb000}});
    t.add(SHORT, {RZ, displacement(field(8, 4), 2), RX}, vle, {{"se_lwz", 0xc000}, {"se_stw", 0xd000}});
    // The offset counts halfwords, from -256 to 254 bytes: 0xe8fe holds -2 and branches back by 4.
    t.add(SHORT, {with_sign(field(0, 8, relative), 1)}, vle, {
        {"se_bge", 0xe000}, {"se_ble", 0xe100}, {"se_bne", 0xe200}, {"se_bns", 0xe300}, {"se_blt", 0xe400},
        {"se_bgt", 0xe500}, {"se_beq", 0xe600}, {"se_bso", 0xe700}, {"se_b", 0xe800}, {"se_bl", 0xe900}});
}

static void add_long_branches(table& t)
{
    const ppc_operand BD15 = with_sign(field(1, 15, relative), 1);
    // Major opcode 30 with bit 25 set. The field of e_b ends at bit 24, so e_b needs bit 25 clear
    // and the two cannot be confused.
    const form conditional = {.bits = 0x7a000000, .shift = 16};
    t.add(PRIMARY, {with_sign(field(1, 24, relative), 1)}, vle, {{"e_b[l]", 30}});
    // The low two bits of the number pick the condition and bit 4 says whether it must hold: 0x12
    // is "equal, true". The two bits between them are the condition register field, left out when
    // it is 0.
    t.add(conditional, {optional(field(18, 2, cr_field)), BD15}, vle, {
        {"e_bge[l]", 0x00}, {"e_ble[l]", 0x01}, {"e_bne[l]", 0x02}, {"e_bns[l]", 0x03}, {"e_blt[l]", 0x10},
        {"e_bgt[l]", 0x11}, {"e_beq[l]", 0x12}, {"e_bso[l]", 0x13}});
    t.add(conditional, {BD15}, vle, {{"e_bdnz[l]", 0x20}, {"e_bdz[l]", 0x30}});
    // Has to be last. The rows above take options 0 and 1 entirely, and 2 and 3 with condition bit
    // 0, so e_bc is left with the counter branches that name another condition bit.
    t.add(conditional, {field(20, 2), field(16, 4, cr_bit), BD15}, vle, {{"e_bc[l]", 0}});
}

static void add_long_immediates(table& t)
{
    const form scaled = extended(6, 11);
    // This is e_ori of r0 with r0 and 0, the word 0x1800d000, so it goes before e_ori.
    t.add(scaled, {}, vle, {{"e_nop", 26}});
    // The record bit is bit 11, the lowest of the number: e_addi is 16 and e_addi. 17. e_mulli has
    // no such variant, as 21 belongs to the compares.
    t.add(scaled, {RT, RA, SCI8}, vle, {
        {"e_addi[e.]", 16}, {"e_addic[e.]", 18}, {"e_mulli", 20}, {"e_subfic[e.]", 22}});
    t.add(scaled, {RA, RS, SCI8}, vle, {{"e_andi[e.]", 24}, {"e_ori[e.]", 26}, {"e_xori[e.]", 28}});
    t.add(scaled, {field(21, 2, cr_field), RA, SCI8}, vle, {{"e_cmpi", 21}});
    // Bit 23 alone tells this from e_cmpi, which needs it clear.
    t.add(scaled.with(1 << 23), {field(21, 2, cr_field), RA, SCI8}, vle, {{"e_cmpli", 21}});
    t.add(PRIMARY, {RT, RA, SI}, vle, {{"e_add16i", 7}});

    const form split = extended(28, 11);
    // LI20 leaves just bit 15 to the number. It is clear here and set in the rows below, whose
    // numbers are 16 or more.
    t.add(split, {RT, LI20}, vle, {{"e_li", 0}});
    // The upper five bits of the immediate take the place of RT, so the register is in RA. In the
    // rows with I16L it is the other way round.
    t.add(split, {RA, I16A_SIGNED}, vle, {
        {"e_add2i.", 17}, {"e_add2is", 18}, {"e_cmp16i", 19}, {"e_mull2i", 20}, {"e_cmph16i", 22}});
    t.add(split, {RA, I16A}, vle, {{"e_cmpl16i", 21}, {"e_cmphl16i", 23}});
    t.add(split, {RT, I16L}, vle, {
        {"e_or2i", 24}, {"e_and2i.", 25}, {"e_or2is", 26}, {"e_lis", 28}, {"e_and2is.", 29}});
}

void add_vle(table& t)
{
    add_short_instructions(t);
    add_long_branches(t);
    add_long_immediates(t);
    t.add(PRIMARY, {RT, D, RA0}, vle, {
        {"e_lbz", 12}, {"e_stb", 13}, {"e_lha", 14}, {"e_lwz", 20}, {"e_stw", 21}, {"e_lhz", 22}, {"e_sth", 23}});
    // The numbers 0 to 9 leave bit 15 clear, while the scaled immediates of the same major opcode
    // have it set. The offset is a signed byte, -128 to 127.
    t.add(extended(6, 8), {RT, displacement(with_sign(field(0, 8))), RA0}, vle, {
        {"e_lbzu", 0}, {"e_lhzu", 1}, {"e_lwzu", 2}, {"e_lhau", 3}, {"e_stbu", 4}, {"e_sthu", 5}, {"e_stwu", 6},
        {"e_lmw", 8}, {"e_stmw", 9}});

    t.add(extended(29, 0), {RA, RS, SH, MB, ME}, vle, {{"e_rlwimi", 0}, {"e_rlwinm", 1}});
    t.add(X(31), {RA, RS, SH}, vle, {{"e_slwi[.]", 56}, {"e_rlwi[.]", 312}, {"e_srwi[.]", 568}});
    t.add(X(31), {RA, RS, RB}, vle, {{"e_rlw[.]", 280}});
    t.add(X(31), {BF, RA, RB}, vle, {{"e_cmph", 14}, {"e_cmphl", 46}});
    t.add(X(31), {BF, BFA}, vle, {{"e_mcrf", 16}});
    // Clearing is e_crxor of a bit with itself and setting is e_creqv, so 193 and 289 return
    // below. These rows and the next must stay ahead of the general ones.
    t.add(X(31), {BT, BA_IS_BT, BB_IS_BA}, vle, {{"e_crclr", 193}, {"e_crset", 289}});
    t.add(X(31), {BT, BA, BB_IS_BA}, vle, {{"e_crnot", 33}, {"e_crmove", 449}});
    t.add(X(31), {BT, BA, BB}, vle, {
        {"e_crnor", 33}, {"e_crandc", 129}, {"e_crxor", 193}, {"e_crnand", 225}, {"e_crand", 257}, {"e_creqv", 289},
        {"e_crorc", 417}, {"e_cror", 449}});
}
// clang-format on

} // namespace kiv::ppc_instructions
