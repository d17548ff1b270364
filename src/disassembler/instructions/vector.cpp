// The vector unit, and its extension to vectors and scalars of double precision.
#include "disassembler/instructions/table.h"

namespace kiv::ppc_instructions {

// clang-format off
static void add_altivec_storage(table& t)
{
    // X(31) puts a number one bit up, so lvsl with 6 becomes 0x7c00000c, and bit 0, which no
    // operand claims, has to be zero. The forms with a final l are 256 above their plain ones: lvx
    // 103, lvxl 359.
    t.add(X(31), {VD, RA0, RB}, altivec, {
        {"lvsl", 6}, {"lvebx", 7}, {"lvsr", 38}, {"lvehx", 39}, {"lvewx", 71}, {"lvx", 103}, {"stvebx", 135},
        {"stvehx", 167}, {"stvewx", 199}, {"stvx", 231}, {"lvxl", 359}, {"stvxl", 487}});
    t.add(X(31), {VD, RA0, RB}, cell, {
        {"lvlx", 519}, {"lvrx", 551}, {"stvlx", 647}, {"stvrx", 679}, {"lvlxl", 775}, {"lvrxl", 807}, {"stvlxl", 903},
        {"stvrxl", 935}});

    // Two bits, 21 and 22. Bits 23 and 24 stay with the opcode and must be zero.
    const ppc_operand STRM = field(21, 2);
    const form marked = X(31).with(1 << 25); // a transient stream, or all streams
    // Bit 25 belongs to the opcode too, so it must be clear here and set in the marked rows. A
    // word therefore fits one of the two spellings, whichever row comes first.
    t.add(X(31), {RA, RB, STRM}, altivec, {{"dst", 342}, {"dstst", 374}});
    t.add(marked, {RA, RB, STRM}, altivec, {{"dstt", 342}, {"dststt", 374}});
    t.add(X(31), {STRM}, altivec, {{"dss", 822}});
    // Without operands the whole word is fixed: 0x7c000000, the mark 0x02000000 and 822 << 1 give
    // 0x7e00066c.
    t.add(marked, {}, altivec, {{"dssall", 822}});
}

void add_altivec(table& t)
{
    add_altivec_storage(t);
    // VX does not shift, so the number is the low eleven bits as they stand. The compares are
    // written with "v." because their record bit is bit 10, not bit 0: vcmpequb has 6, and
    // vcmpequb. has 6 + 1024 = 1030.
    t.add(VX, {VD, VA, VB}, altivec, {
        {"vaddubm", 0}, {"vadduhm", 64}, {"vadduwm", 128}, {"vaddcuw", 384}, {"vaddubs", 512}, {"vadduhs", 576},
        {"vadduws", 640}, {"vaddsbs", 768}, {"vaddshs", 832}, {"vaddsws", 896},
        {"vsububm", 1024}, {"vsubuhm", 1088}, {"vsubuwm", 1152}, {"vsubcuw", 1408}, {"vsububs", 1536},
        {"vsubuhs", 1600}, {"vsubuws", 1664}, {"vsubsbs", 1792}, {"vsubshs", 1856}, {"vsubsws", 1920},
        {"vmaxub", 2}, {"vmaxuh", 66}, {"vmaxuw", 130}, {"vmaxsb", 258}, {"vmaxsh", 322}, {"vmaxsw", 386},
        {"vminub", 514}, {"vminuh", 578}, {"vminuw", 642}, {"vminsb", 770}, {"vminsh", 834}, {"vminsw", 898},
        {"vavgub", 1026}, {"vavguh", 1090}, {"vavguw", 1154}, {"vavgsb", 1282}, {"vavgsh", 1346}, {"vavgsw", 1410},
        {"vrlb", 4}, {"vrlh", 68}, {"vrlw", 132}, {"vslb", 260}, {"vslh", 324}, {"vslw", 388}, {"vsl", 452},
        {"vsrb", 516}, {"vsrh", 580}, {"vsrw", 644}, {"vsr", 708}, {"vsrab", 772}, {"vsrah", 836}, {"vsraw", 900},
        {"vand", 1028}, {"vandc", 1092}, {"vor", 1156}, {"vxor", 1220}, {"vnor", 1284},
        {"vcmpequb[v.]", 6}, {"vcmpequh[v.]", 70}, {"vcmpequw[v.]", 134}, {"vcmpeqfp[v.]", 198}, {"vcmpgefp[v.]", 454},
        {"vcmpgtub[v.]", 518}, {"vcmpgtuh[v.]", 582}, {"vcmpgtuw[v.]", 646}, {"vcmpgtfp[v.]", 710},
        {"vcmpgtsb[v.]", 774}, {"vcmpgtsh[v.]", 838}, {"vcmpgtsw[v.]", 902}, {"vcmpbfp[v.]", 966},
        {"vmuloub", 8}, {"vmulouh", 72}, {"vmulosb", 264}, {"vmulosh", 328}, {"vmuleub", 520}, {"vmuleuh", 584},
        {"vmulesb", 776}, {"vmulesh", 840},
        {"vsum4ubs", 1544}, {"vsum4shs", 1608}, {"vsum2sws", 1672}, {"vsum4sbs", 1800}, {"vsumsws", 1928},
        {"vaddfp", 10}, {"vsubfp", 74}, {"vmaxfp", 1034}, {"vminfp", 1098},
        {"vmrghb", 12}, {"vmrghh", 76}, {"vmrghw", 140}, {"vmrglb", 268}, {"vmrglh", 332}, {"vmrglw", 396},
        {"vslo", 1036}, {"vsro", 1100},
        {"vpkuhum", 14}, {"vpkuwum", 78}, {"vpkuhus", 142}, {"vpkuwus", 206}, {"vpkshus", 270}, {"vpkswus", 334},
        {"vpkshss", 398}, {"vpkswss", 462}, {"vpkpx", 782}});
    t.add(VX, {VD, VA, VB}, altivec2, {{"vabsdub", 1027}, {"vabsduh", 1091}, {"vabsduw", 1155}});
    // The field of VA is not listed, so bits 16 to 20 count as opcode and have to be zero.
    t.add(VX, {VD, VB}, altivec, {
        {"vrefp", 266}, {"vrsqrtefp", 330}, {"vexptefp", 394}, {"vlogefp", 458}, {"vrfin", 522}, {"vrfiz", 586},
        {"vrfip", 650}, {"vrfim", 714},
        {"vupkhsb", 526}, {"vupkhsh", 590}, {"vupklsb", 654}, {"vupklsh", 718}, {"vupkhpx", 846}, {"vupklpx", 974}});
    // Operands are listed in the order of the assembly text, not of the word: UIMM sits above VB
    // in the word but is written last.
    t.add(VX, {VD, VB, UIMM}, altivec, {
        {"vcfux", 778}, {"vcfsx", 842}, {"vctuxs", 906}, {"vctsxs", 970}, {"vspltb", 524}, {"vsplth", 588},
        {"vspltw", 652}});
    // The immediate lies where VA usually is and is signed, so it runs from -16 to 15, and 0x1f
    // reads as -1. The bits of VB must be zero.
    t.add(VX, {VD, SIMM}, altivec, {{"vspltisb", 780}, {"vspltish", 844}, {"vspltisw", 908}});
    // The status register is read into VD but written from VB, so these two rows use different
    // fields and want the other one zero.
    t.add(VX, {VD}, altivec, {{"mfvscr", 1540}});
    t.add(VX, {VB}, altivec, {{"mtvscr", 1604}});
    // With VC in bits 6 to 10, the number shrinks to the low six bits. The numbers from 32 up have
    // bit 5 set, which the rows above leave clear, so a register number in VC cannot make such a
    // word look like one of those.
    t.add(VX, {VD, VA, VB, VC}, altivec, {
        {"vmhaddshs", 32}, {"vmhraddshs", 33}, {"vmladduhm", 34}, {"vmsumubm", 36}, {"vmsummbm", 37}, {"vmsumuhm", 38},
        {"vmsumuhs", 39}, {"vmsumshm", 40}, {"vmsumshs", 41}, {"vsel", 42}, {"vperm", 43}});
    // The byte shift takes four of the five bits of VC, 0 to 15. Bit 10 is left to the opcode and
    // must be zero.
    t.add(VX, {VD, VA, VB, field(6, 4)}, altivec, {{"vsldoi", 44}});
    // VC stands before VB here, unlike in the rows above: the assembler writes the two factors, VA
    // and VC, and then the addend VB.
    t.add(VX, {VD, VA, VC, VB}, altivec, {{"vmaddfp", 46}, {"vnmsubfp", 47}});
}

// Two bits stay free below the number: bit 0 is the sixth bit of XT and bit 1 that of XB.
constexpr form XX2 = extended(60, 2);
// Here bit 2 is taken as well, by the sixth bit of XA, so the number starts at bit 3: xsadddp with
// 32 gives 32 << 3 = 0x100.
constexpr form XX3 = extended(60, 3);

// The rows numbered 10 are one instruction, xxpermdi, under several names, told apart by bits 8
// and 9 and by whether XA and XB are equal. Their order matters, from the most special to the
// general one.
static void add_vsx_permutations(table& t)
{
    const ppc_operand choice = field(8, 2);
    // DM accepts the choices 0 and 3 and shows them as 0 and 1. This row must precede xxmrghd and
    // xxmrgld, which fit the same words when both sources are one register.
    t.add(XX3, {XT, XA, XB_IS_XA, DM}, vsx, {{"xxspltd", 10}});
    // fixed(choice, 2) is 0x200, which moves the two bits from operand to opcode. With equal
    // sources, choice 2 ends here, and choice 1 falls through to xxpermdi.
    t.add(XX3.with(fixed(choice, 2)), {XT, XA, XB_IS_XA}, vsx, {{"xxswapd", 10}});
    // No choice operand is listed, so bits 8 and 9 must match the number; for xxmrghd with 10 that
    // means choice 0.
    t.add(XX3, {XT, XA, XB}, vsx, {{"xxmrghd", 10}, {"xxmrghw", 18}, {"xxmrglw", 50}});
    t.add(XX3.with(fixed(choice, 3)), {XT, XA, XB}, vsx, {{"xxmrgld", 10}});
    // What the names above did not take ends here. The choice bits lie inside the number's range,
    // so 10 stands for 10, 42, 74 and 106, depending on the choice.
    t.add(XX3, {XT, XA, XB, choice}, vsx, {{"xxsldwi", 2}, {"xxpermdi", 10}});
    t.add(XX2, {XT, XB, field(16, 2)}, vsx, {{"xxspltw", 164}});
    // XC adds a sixth bit at bit 3, which pushes the number up to bit 4 and leaves it two bits, 4
    // and 5.
    t.add(extended(60, 4), {XT, XA, XB, XC}, vsx, {{"xxsel", 3}});
}

void add_vsx(table& t)
{
    // XT takes bit 0 for its sixth bit, so in these rows of major opcode 31 that bit selects a
    // register and is no part of the opcode.
    t.add(X(31), {XT, RA0, RB}, vsx, {
        {"lxvdsx", 332}, {"lxsdx", 588}, {"stxsdx", 716}, {"lxvw4x", 780}, {"lxvd2x", 844}, {"stxvw4x", 908},
        {"stxvd2x", 972}});
    add_vsx_permutations(t);
    // A copy of sign with both sources equal is a plain move. 208 and 240 appear again below as
    // xvcpsgnsp and xvcpsgndp, so these rows must come first.
    t.add(XX3, {XT, XA, XB_IS_XA}, vsx, {{"xvmovsp", 208}, {"xvmovdp", 240}});
    // The multiply-add forms also read XT, though it is written once: the "a" forms add to it, the
    // "m" forms multiply by it. The record bit of the vector compares is bit 10 again, which makes
    // 67 into 67 + 128 = 195.
    t.add(XX3, {XT, XA, XB}, vsx, {
        {"xsadddp", 32}, {"xssubdp", 40}, {"xsmuldp", 48}, {"xsdivdp", 56}, {"xsmaxdp", 160}, {"xsmindp", 168},
        {"xscpsgndp", 176}, {"xsmaddadp", 33}, {"xsmaddmdp", 41}, {"xsmsubadp", 49}, {"xsmsubmdp", 57},
        {"xsnmaddadp", 161}, {"xsnmaddmdp", 169}, {"xsnmsubadp", 177}, {"xsnmsubmdp", 185},
        {"xvaddsp", 64}, {"xvsubsp", 72}, {"xvmulsp", 80}, {"xvdivsp", 88}, {"xvmaxsp", 192}, {"xvminsp", 200},
        {"xvcpsgnsp", 208}, {"xvmaddasp", 65}, {"xvmaddmsp", 73}, {"xvmsubasp", 81}, {"xvmsubmsp", 89},
        {"xvnmaddasp", 193}, {"xvnmaddmsp", 201}, {"xvnmsubasp", 209}, {"xvnmsubmsp", 217},
        {"xvadddp", 96}, {"xvsubdp", 104}, {"xvmuldp", 112}, {"xvdivdp", 120}, {"xvmaxdp", 224}, {"xvmindp", 232},
        {"xvcpsgndp", 240}, {"xvmaddadp", 97}, {"xvmaddmdp", 105}, {"xvmsubadp", 113}, {"xvmsubmdp", 121},
        {"xvnmaddadp", 225}, {"xvnmaddmdp", 233}, {"xvnmsubadp", 241}, {"xvnmsubmdp", 249},
        {"xvcmpeqsp[v.]", 67}, {"xvcmpgtsp[v.]", 75}, {"xvcmpgesp[v.]", 83},
        {"xvcmpeqdp[v.]", 99}, {"xvcmpgtdp[v.]", 107}, {"xvcmpgedp[v.]", 115},
        {"xxland", 130}, {"xxlandc", 138}, {"xxlor", 146}, {"xxlxor", 154}, {"xxlnor", 162}});
    // BF is three bits wide, so bits 21, 22 and 0, which XT would use, must be zero.
    t.add(XX3, {BF, XA, XB}, vsx, {
        {"xscmpudp", 35}, {"xscmpodp", 43}, {"xstdivdp", 61}, {"xvtdivsp", 93}, {"xvtdivdp", 125}});
    t.add(XX2, {BF, XB}, vsx, {{"xstsqrtdp", 106}, {"xvtsqrtsp", 170}, {"xvtsqrtdp", 234}});
    // XX2 numbers reach down to bit 2, so an XX3 number k covers 2k and 2k + 1 here. When adding a
    // row, check that it does not land on such a pair: xstdivdp with 61 already holds 122 and 123.
    t.add(XX2, {XT, XB}, vsx, {
        {"xsrdpi", 73}, {"xsrdpiz", 89}, {"xsrdpip", 105}, {"xsrdpim", 121}, {"xsrdpic", 107}, {"xsrsqrtedp", 74},
        {"xssqrtdp", 75}, {"xsredp", 90}, {"xsabsdp", 345}, {"xsnabsdp", 361}, {"xsnegdp", 377},
        {"xscvdpuxws", 72}, {"xscvdpsxws", 88}, {"xscvdpsp", 265}, {"xscvdpuxds", 328}, {"xscvspdp", 329},
        {"xscvdpsxds", 344}, {"xscvuxddp", 360}, {"xscvsxddp", 376},
        {"xvrspi", 137}, {"xvrspiz", 153}, {"xvrspip", 169}, {"xvrspim", 185}, {"xvrspic", 171}, {"xvrsqrtesp", 138},
        {"xvsqrtsp", 139}, {"xvresp", 154}, {"xvabssp", 409}, {"xvnabssp", 425}, {"xvnegsp", 441},
        {"xvcvspuxws", 136}, {"xvcvspsxws", 152}, {"xvcvuxwsp", 168}, {"xvcvsxwsp", 184}, {"xvcvspuxds", 392},
        {"xvcvdpsp", 393}, {"xvcvspsxds", 408}, {"xvcvuxdsp", 424}, {"xvcvsxdsp", 440},
        {"xvrdpi", 201}, {"xvrdpiz", 217}, {"xvrdpip", 233}, {"xvrdpim", 249}, {"xvrdpic", 235}, {"xvrsqrtedp", 202},
        {"xvsqrtdp", 203}, {"xvredp", 218}, {"xvabsdp", 473}, {"xvnabsdp", 489}, {"xvnegdp", 505},
        {"xvcvdpuxws", 200}, {"xvcvdpsxws", 216}, {"xvcvuxwdp", 232}, {"xvcvsxwdp", 248}, {"xvcvdpuxds", 456},
        {"xvcvspdp", 457}, {"xvcvdpsxds", 472}, {"xvcvuxddp", 488}, {"xvcvsxddp", 504}});
}
// clang-format on

} // namespace kiv::ppc_instructions
