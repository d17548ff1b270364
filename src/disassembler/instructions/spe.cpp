// The signal processing engine and embedded floating point, which both work in the general registers.
#include "disassembler/instructions/table.h"

#include <string>

namespace kiv::ppc_instructions {

// clang-format off
static void add_simple_operations(table& t)
{
    t.add(VX, {RT, RA, BB_IS_BA}, spe, {{"evmr", 535}, {"evnot", 536}});
    t.add(VX, {RT, RA, RB}, spe, {
        {"evaddw", 512}, {"evsubfw", 516}, {"brinc", 527}, {"evand", 529}, {"evandc", 530}, {"evxor", 534},
        {"evor", 535}, {"evnor", 536}, {"eveqv", 537}, {"evorc", 539}, {"evnand", 542}, {"evsrwu", 544},
        {"evsrws", 545}, {"evslw", 548}, {"evrlw", 552}, {"evmergehi", 556}, {"evmergelo", 557}, {"evmergehilo", 558},
        {"evmergelohi", 559}, {"evdivws", 1222}, {"evdivwu", 1223}});
    t.add(VX, {RT, RB, UIMM}, spe, {{"evaddiw", 514}});
    t.add(VX, {RT, UIMM, RB}, spe, {{"evsubifw", 518}});
    t.add(VX, {RT, RA, SH}, spe, {{"evsrwiu", 546}, {"evsrwis", 547}, {"evslwi", 550}, {"evrlwi", 554}});
    t.add(VX, {RT, SIMM}, spe, {{"evsplati", 553}, {"evsplatfi", 555}});
    t.add(VX, {RT, RA}, spe, {
        {"evabs", 520}, {"evneg", 521}, {"evextsb", 522}, {"evextsh", 523}, {"evrndw", 524}, {"evcntlzw", 525},
        {"evcntlsw", 526}, {"evaddusiaaw", 1216}, {"evaddssiaaw", 1217}, {"evsubfusiaaw", 1218}, {"evsubfssiaaw", 1219},
        {"evmra", 1220}, {"evaddumiaaw", 1224}, {"evaddsmiaaw", 1225}, {"evsubfumiaaw", 1226}, {"evsubfsmiaaw", 1227}});
    t.add(VX, {BF, RA, RB}, spe, {
        {"evcmpgtu", 560}, {"evcmpgts", 561}, {"evcmpltu", 562}, {"evcmplts", 563}, {"evcmpeq", 564}});
    t.add(VX, {RT, RA, RB, field(0, 3, cr_field)}, spe, {{"evsel", 632}});
}

// Each has an indexed form, and one higher a form whose displacement counts in units of the size that it moves.
static void add_transfers(table& t, uint8_t scale, std::initializer_list<entry> entries)
{
    for (const auto& [name, number] : entries) {
        t.add(VX, {RT, RA0, RB}, spe, {{std::string(name) + "x", number}});
        t.add(VX, {RT, displacement(SH, scale), RA0}, spe, {{name, number + 1}});
    }
}

static void add_multiplications(table& t)
{
    t.add(VX, {RT, RA, RB}, spe, {
        {"evmhessf", 1027}, {"evmhossf", 1031}, {"evmheumi", 1032}, {"evmhesmi", 1033}, {"evmhesmf", 1035},
        {"evmhoumi", 1036}, {"evmhosmi", 1037}, {"evmhosmf", 1039},
        {"evmhessfa", 1059}, {"evmhossfa", 1063}, {"evmheumia", 1064}, {"evmhesmia", 1065}, {"evmhesmfa", 1067},
        {"evmhoumia", 1068}, {"evmhosmia", 1069}, {"evmhosmfa", 1071},
        {"evmwhssf", 1095}, {"evmwlumi", 1096}, {"evmwhumi", 1100}, {"evmwhsmi", 1101}, {"evmwhsmf", 1103},
        {"evmwssf", 1107}, {"evmwumi", 1112}, {"evmwsmi", 1113}, {"evmwsmf", 1115},
        {"evmwhssfa", 1127}, {"evmwlumia", 1128}, {"evmwhumia", 1132}, {"evmwhsmia", 1133}, {"evmwhsmfa", 1135},
        {"evmwssfa", 1139}, {"evmwumia", 1144}, {"evmwsmia", 1145}, {"evmwsmfa", 1147}});

    // These add to the accumulator ("aa") or subtract from it ("an"), as a whole or word by word.
    auto accumulating = [&](const char* suffix, std::initializer_list<entry> entries) {
        for (const auto& [stem, number] : entries)
            t.add(VX, {RT, RA, RB}, spe, {
                {std::string(stem) + "aa" + suffix, number}, {std::string(stem) + "an" + suffix, number + 128}});
    };
    accumulating("w", {
        {"evmheusi", 1280}, {"evmhessi", 1281}, {"evmhessf", 1283}, {"evmhousi", 1284}, {"evmhossi", 1285},
        {"evmhossf", 1287}, {"evmheumi", 1288}, {"evmhesmi", 1289}, {"evmhesmf", 1291}, {"evmhoumi", 1292},
        {"evmhosmi", 1293}, {"evmhosmf", 1295}, {"evmwlusi", 1344}, {"evmwlssi", 1345}, {"evmwlumi", 1352},
        {"evmwlsmi", 1353}});
    accumulating("", {
        {"evmhegumi", 1320}, {"evmhegsmi", 1321}, {"evmhegsmf", 1323}, {"evmhogumi", 1324}, {"evmhogsmi", 1325},
        {"evmhogsmf", 1327}, {"evmwssf", 1363}, {"evmwumi", 1368}, {"evmwsmi", 1369}, {"evmwsmf", 1371}});
}

// Pairs of singles, single singles and doubles have the same operations at the same distances from their BASE.
static void add_float_operations(table& t, const char* prefix, uint32_t base, ppc_dialect family)
{
    auto add = [&](const std::vector<ppc_operand>& operands, std::initializer_list<entry> entries) {
        for (const auto& [name, distance] : entries)
            t.add(VX, operands, family, {{prefix + std::string(name), base + distance}});
    };
    add({RT, RA, RB}, {{"add", 0}, {"sub", 1}, {"mul", 8}, {"div", 9}});
    add({RT, RA}, {{"abs", 4}, {"nabs", 5}, {"neg", 6}});
    add({BF, RA, RB}, {{"cmpgt", 12}, {"cmplt", 13}, {"cmpeq", 14}, {"tstgt", 28}, {"tstlt", 29}, {"tsteq", 30}});
    add({RT, RB}, {
        {"cfui", 16}, {"cfsi", 17}, {"cfuf", 18}, {"cfsf", 19}, {"ctui", 20}, {"ctsi", 21}, {"ctuf", 22}, {"ctsf", 23},
        {"ctuiz", 24}, {"ctsiz", 26}});
}

void add_spe(table& t)
{
    add_simple_operations(t);
    add_multiplications(t);
    add_transfers(t, 3, {
        {"evldd", 768}, {"evldw", 770}, {"evldh", 772}, {"evstdd", 800}, {"evstdw", 802}, {"evstdh", 804}});
    add_transfers(t, 2, {
        {"evlwhe", 784}, {"evlwhou", 788}, {"evlwhos", 790}, {"evlwwsplat", 792}, {"evlwhsplat", 796}, {"evstwhe", 816},
        {"evstwho", 820}, {"evstwwe", 824}, {"evstwwo", 828}});
    add_transfers(t, 1, {{"evlhhesplat", 776}, {"evlhhousplat", 780}, {"evlhhossplat", 782}});

    add_float_operations(t, "evfs", 640, spe);
    add_float_operations(t, "efs", 704, efs);
    add_float_operations(t, "efd", 736, efs);
    t.add(VX, {RT, RB}, efs, {
        {"efscfd", 719}, {"efdcfuid", 738}, {"efdcfsid", 739}, {"efdctuidz", 746}, {"efdctsidz", 747},
        {"efdcfs", 751}});
}
// clang-format on

} // namespace kiv::ppc_instructions
