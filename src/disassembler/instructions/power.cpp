// What POWER has and PowerPC does not, or writes with other operands.
#include "disassembler/instructions/table.h"

namespace kiv::ppc_instructions {

// clang-format off
static void add_arithmetic(table& t)
{
    t.add(PRIMARY, {RT, D, RA0}, old_power, {{"cal", 14}});
    t.add(PRIMARY, {RT, RA, SI}, old_power, {{"dozi", 9}});
    t.add(PRIMARY, {BF, RA, UI}, old_power, {{"cmpli", 10}});
    t.add(PRIMARY, {BF, RA, SI}, old_power, {{"cmpi", 11}});
    t.add(X(31), {BF, RA, RB}, old_power, {{"cmp", 0}, {"cmpl", 32}});
    t.add(X(31), {RT, RA, RB}, old_power, {
        {"mul[o][.]", 107}, {"doz[o][.]", 264}, {"div[o][.]", 331}, {"divs[o][.]", 363}});
    t.add(X(31), {RT, RA}, old_power, {{"abs[o][.]", 360}, {"nabs[o][.]", 488}});

    // Most shifts go through the MQ register.
    t.add(PRIMARY, {RA, RS, RB, MB, ME}, old_power, {{"rlmi[.]", 22}});
    t.add(X(31), {RA, RS, RB}, old_power, {
        {"maskg[.]", 29}, {"slq[.]", 152}, {"sle[.]", 153}, {"sllq[.]", 216}, {"sleq[.]", 217}, {"rrib[.]", 537},
        {"maskir[.]", 541}, {"srq[.]", 664}, {"sre[.]", 665}, {"srlq[.]", 728}, {"sreq[.]", 729}, {"sraq[.]", 920},
        {"srea[.]", 921}});
    t.add(X(31), {RA, RS, SH}, old_power, {
        {"sliq[.]", 184}, {"slliq[.]", 248}, {"sriq[.]", 696}, {"srliq[.]", 760}, {"sraiq[.]", 952}});
}

void add_power(table& t)
{
    add_arithmetic(t);
    t.add(X(31), {RT, RA0, RB}, old_power, {{"lscbx[.]", 277}});
    t.add(PRIMARY, {FRT, D, RA0}, power2, {{"lfq", 56}, {"lfqu", 57}, {"stfq", 60}, {"stfqu", 61}});
    t.add(X(31), {FRT, RA0, RB}, power2, {{"lfqx", 791}, {"lfqux", 823}, {"stfqx", 919}, {"stfqux", 951}});

    t.add(PRIMARY, {field(5, 7), field(12, 4), field(2, 3)}, power, {{"svc[l]", 17}});
    t.add(PRIMARY.with(0x2), {field(2, 14)}, power, {{"svc[l]a", 17}});
    t.add(X(19), {}, power, {{"rfsvc", 82}});
    t.add(X(31), {RT, RA}, old_power, {{"clcs", 531}});
    t.add(X(31), {RA0, RB}, power, {{"clf", 118}, {"tlbi", 306}, {"cli", 502}, {"dclst", 630}});
    t.add(X(31), {RT, RA0, RB}, power, {{"mtsri", 242}, {"mfsri", 627}, {"rac[.]", 818}});
}
// clang-format on

} // namespace kiv::ppc_instructions
