// The special registers, and what else the supervisor uses.
#include "disassembler/instructions/table.h"

#include <string>

namespace kiv::ppc_instructions {

// clang-format off
constexpr uint32_t move_from = 339;
constexpr uint32_t move_to = 467;

constexpr form special(uint32_t number)
{
    return X(31).with(fixed(field(11, 10), swap_halves(number)));
}

static void add_readable(table& t, families where, std::initializer_list<entry> registers)
{
    for (const auto& [name, number] : registers)
        t.add(special(number), {RT}, where, {{"mf" + std::string(name), move_from}});
}

static void add_writable(table& t, families where, std::initializer_list<entry> registers)
{
    for (const auto& [name, number] : registers)
        t.add(special(number), {RS}, where, {{"mt" + std::string(name), move_to}});
}

static void add_registers(table& t, families where, std::initializer_list<entry> registers)
{
    add_readable(t, where, registers);
    add_writable(t, where, registers);
}

// Four pairs of each kind, chosen by an operand.
static void add_block_translation_registers(table& t)
{
    const ppc_operand pair = field(17, 2);
    for (const auto& [name, number] : {entry{"ibatu", 528}, {"ibatl", 529}, {"dbatu", 536}, {"dbatl", 537}}) {
        t.add(special(number), {RT, pair}, {ppc, booke}, {{"mf" + std::string(name), move_from}});
        t.add(special(number), {pair, RS}, {ppc, booke}, {{"mt" + std::string(name), move_to}});
    }
}

static void add_book_e_registers(table& t)
{
    add_registers(t, booke, {
        {"pid", 48}, {"csrr0", 58}, {"csrr1", 59}, {"dear", 61}, {"esr", 62}, {"ivpr", 63}, {"usprg0", 256},
        {"dbsr", 304}, {"dbcr0", 308}, {"dbcr1", 309}, {"dbcr2", 310}, {"iac1", 312}, {"iac2", 313}, {"iac3", 314},
        {"iac4", 315}, {"dac1", 316}, {"dac2", 317}, {"dvc1", 318}, {"dvc2", 319}, {"tsr", 336}, {"tcr", 340}});
    add_writable(t, booke, {{"decar", 54}});
    add_readable(t, booke, {{"pir", 286}});
    for (uint32_t vector = 0; vector < 16; ++vector)
        add_registers(t, booke, {{"ivor" + std::to_string(vector), 400 + vector}});
    add_registers(t, spe, {{"spefscr", 512}, {"ivor32", 528}, {"ivor33", 529}, {"ivor34", 530}});
    add_registers(t, perf_monitor, {{"ivor35", 531}});
    add_registers(t, branch_lock, {{"bbear", 513}, {"bbtar", 514}});
    add_registers(t, machine_check, {{"mcsrr0", 570}, {"mcsrr1", 571}, {"mcsr", 572}});
    add_readable(t, machine_check, {{"mcar", 573}});
}

static void add_special_registers(table& t)
{
    add_registers(t, shared, {{"xer", 1}, {"lr", 8}, {"ctr", 9}, {"srr0", 26}, {"srr1", 27}});
    add_registers(t, {shared, titan}, {{"dsisr", 18}, {"dar", 19}, {"sdr1", 25}});
    add_registers(t, renamed, {{"dec", 22}});
    add_registers(t, {ppc, titan}, {{"ear", 282}});
    add_registers(t, altivec, {{"vrsave", 256}});
    add_registers(t, ppc64, {{"asr", 280}});
    add_registers(t, power6, {{"cfar", 28}});
    add_registers(t, power7, {{"ppr", 896}, {"ppr32", 898}});
    add_readable(t, ppc, {{"pvr", 287}});
    add_writable(t, ppc, {{"tbl", 284}, {"tbu", 285}});
    add_readable(t, booke | ppc405, {{"sprg4", 260}, {"sprg5", 261}, {"sprg6", 262}, {"sprg7", 263}});
    t.add(special(256), {RT, SPRG}, ppc, {{"mfsprg", move_from}});
    t.add(special(256), {SPRG, RS}, ppc, {{"mtsprg", move_to}});
    add_block_translation_registers(t);
    add_book_e_registers(t);
    add_registers(t, old_power, {{"mq", 0}});
    add_readable(t, shared, {{"rtcu", 4}, {"rtcl", 5}});
    add_writable(t, shared, {{"rtcu", 20}, {"rtcl", 21}});
    add_registers(t, power, {{"tid", 17}, {"sdr0", 24}});
    t.add(X(31), {RT, SPR}, shared, {{"mfspr", move_from}});
    t.add(X(31), {SPR, RS}, shared, {{"mtspr", move_to}});

    t.add(special(269), {RT}, ppc, {{"mftbu", 371}});
    t.add(X(31), {RT, TBR}, ppc, {{"mftb", 371}});
}

// Device control, performance monitor and thread management registers are numbered like the special ones.
static void add_other_registers(table& t)
{
    t.add(X(31), {RT}, shared, {{"mfmsr", 83}});
    t.add(X(31), {RS, optional(field(16, 1))}, shared, {{"mtmsr", 146}});
    t.add(X(31), {RS, optional(field(16, 1))}, ppc64 | ppc64_bridge, {{"mtmsrd", 178}});
    t.add(X(31), {RS}, embedded, {{"wrtee", 131}});
    t.add(X(31), {field(15, 1)}, embedded, {{"wrteei", 163}});
    t.add(X(31), {RT, SPR}, embedded, {{"mfdcr", 323}});
    t.add(X(31), {SPR, RS}, embedded, {{"mtdcr", 451}});
    t.add(X(31), {RT, RA}, embedded, {{"mfdcrx", 259}, {"mfapidi", 275}, {"mfdcrux", 291}});
    t.add(X(31), {RA, RS}, embedded, {{"mtdcrx", 387}, {"mtdcrux", 419}});
    t.add(X(31), {RT, SPR}, perf_monitor | e300, {{"mfpmr", 334}});
    t.add(X(31), {SPR, RS}, perf_monitor | e300, {{"mtpmr", 462}});
    t.add(X(31), {RT, SPR}, thread_mgmt | e6500, {{"mftmr", 366}});
    t.add(X(31), {SPR, RS}, thread_mgmt | e6500, {{"mttmr", 494}});
}

static void add_address_translation(table& t)
{
    const ppc_operand SR = field(16, 4);
    t.add(X(31), {SR, RS}, {shared, ppc64}, {{"mtsr", 210}});
    t.add(X(31), {RT, SR}, {shared, ppc64}, {{"mfsr", 595}});
    t.add(X(31), {RT, RB}, {ppc, ppc64}, {{"mtsrin", 242}, {"mfsrin", 659}});
    t.add(X(31), {SR, RS}, ppc64 | ppc64_bridge, {{"mtsrd", 82}});
    t.add(X(31), {RS, RB}, ppc64 | ppc64_bridge, {{"mtsrdin", 114}});
    t.add(X(31), {RT, RB}, ppc64, {{"slbmte", 402}, {"slbmfev", 851}, {"slbmfee", 915}});
    t.add(X(31).with(1), {RT, RB}, power6, {{"slbfee.", 979}});
    t.add(X(31), {RB}, ppc64, {{"slbie", 434}});
    t.add(X(31), {}, ppc64, {{"slbia", 498}});

    t.add(X(31), {}, ppc, {{"tlbia", 370}, {"tlbsync", 566}});
    t.add(X(31), {RB, optional(L)}, {ppc, power7}, {{"tlbie", 306}});
    t.add(X(31), {RB, RS}, power7, {{"tlbie", 306}});
    t.add(X(31), {RB, optional(L)}, {power4, ppc476}, {{"tlbiel", 274}});
    t.add(X(31), {RA0, RB}, embedded, {{"tlbivax", 786}});
    t.add(X(31), {optional(RT), RA0, RB}, embedded, {{"tlbsx[.]", 914}});
    t.add(X(31), {optional(RT), optional(RA), optional(SH)}, embedded, {{"tlbre", 946}, {"tlbwe", 978}});
    t.add(X(31), {RB}, {ppc, embedded}, {{"tlbld", 978}, {"tlbli", 1010}});
    t.add(X(31), {field(21, 2), RA0, RB}, e500mc | a2, {{"tlbilx", 18}});
    t.add(X(31).with(1), {RA0, RB}, a2, {{"tlbsrx.", 850}});
}

static void add_interrupts(table& t)
{
    t.add(X(19), {}, shared, {{"rfi", 50}});
    t.add(X(19), {}, ppc64 | ppc64_bridge, {{"rfid", 18}});
    t.add(X(19), {}, machine_check | a2 | ppc476, {{"rfmci", 38}});
    t.add(X(19), {}, embedded | e300, {{"rfci", 51}});
    t.add(X(19), {}, e500mc | a2, {{"rfdi", 39}, {"rfgi", 102}});
    t.add(X(19), {}, {power5 | cell, ppc476}, {{"hrfid", 274}});
    t.add(X(19), {}, power6, {{"doze", 402}, {"nap", 434}, {"sleep", 466}, {"rvwinkle", 498}});
    t.add(X(19), {field(21, 5), field(11, 10)}, e500mc, {{"dnh", 198}});
    t.add(X(31), {RB}, e500mc | a2, {{"msgsnd", 206}, {"msgclr", 238}});
    t.add(X(31), {optional(field(11, 15))}, e500mc | a2, {{"ehpriv", 270}});
    t.add(X(0).ignoring(RT.bits | RA.bits | RB.bits), {}, {power4 | a2, ppc476}, {{"attn", 256}});
}

void add_system(table& t)
{
    add_special_registers(t);
    add_other_registers(t);
    add_address_translation(t);
    add_interrupts(t);
}
// clang-format on

} // namespace kiv::ppc_instructions
