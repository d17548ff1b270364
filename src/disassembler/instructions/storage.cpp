// Integer loads and stores, their ordering, and the control of caches.
#include "disassembler/instructions/table.h"

namespace kiv::ppc_instructions {

// clang-format off
static void add_loads_and_stores(table& t)
{
    t.add(PRIMARY, {RT, D, RA0}, renamed, {{"lwz|l", 32}, {"stw|st", 36}, {"lmw|lm", 46}, {"stmw|stm", 47}});
    t.add(PRIMARY, {RT, D, RA0}, shared, {{"lbz", 34}, {"stb", 38}, {"lhz", 40}, {"lha", 42}, {"sth", 44}});
    t.add(PRIMARY, {RT, D, RA0}, renamed, {{"lwzu|lu", 33}, {"stwu|stu", 37}});
    t.add(PRIMARY, {RT, D, RA0}, shared, {{"lbzu", 35}, {"stbu", 39}, {"lhzu", 41}, {"lhau", 43}, {"sthu", 45}});
    t.add(X(31), {RT, RA0, RB}, shared, {
        {"lwzx|lx", 23}, {"lwzux|lux", 55}, {"lbzx", 87}, {"lbzux", 119}, {"stwx|stx", 151}, {"stwux|stux", 183},
        {"stbx", 215}, {"stbux", 247}, {"lhzx", 279}, {"lhzux", 311}, {"lhax", 343}, {"lhaux", 375}, {"sthx", 407},
        {"sthux", 439}, {"lwbrx|lbrx", 534}, {"stwbrx|stbrx", 662}, {"lhbrx", 790}, {"sthbrx", 918}});
    t.add(X(31), {RT, RA0, RB}, {shared, e500 | e500mc}, {{"lswx|lsx", 533}, {"stswx|stsx", 661}});
    t.add(X(31), {RT, RA0, NB}, {shared, e500 | e500mc}, {{"lswi|lsi", 597}, {"stswi|stsi", 725}});

    t.add(extended(58, 0), {RT, DS, RA0}, ppc64, {{"ld", 0}, {"ldu", 1}, {"lwa", 2}});
    t.add(extended(62, 0), {RS, DS, RA0}, ppc64, {{"std", 0}, {"stdu", 1}});
    t.add(PRIMARY, {RT, DQ, RA0}, {power4, ppc476}, {{"lq", 56}});
    t.add(extended(62, 0), {RS, DS, RA0}, {power4, ppc476}, {{"stq", 2}});
    t.add(X(31), {RT, RA0, RB}, ppc64, {
        {"ldx", 21}, {"ldux", 53}, {"stdx", 149}, {"stdux", 181}, {"lwax", 341}, {"lwaux", 373}});
    t.add(X(31), {RT, RA0, RB}, power7 | cell | a2, {{"ldbrx", 532}, {"stdbrx", 660}});

    // Past the cache, to a device, in another process's space, and with a decoration.
    t.add(X(31), {RT, RA0, RB}, power6, {
        {"lwzcix", 789}, {"lhzcix", 821}, {"lbzcix", 853}, {"ldcix", 885}, {"stwcix", 917}, {"sthcix", 949},
        {"stbcix", 981}, {"stdcix", 1013}});
    t.add(X(31), {RT, RA0, RB}, {ppc, titan}, {{"eciwx", 310}, {"ecowx", 438}});
    t.add(X(31), {RT, RA0, RB}, e500mc | a2, {
        {"ldepx", 29}, {"lwepx", 31}, {"lbepx", 95}, {"stdepx", 157}, {"stwepx", 159}, {"stbepx", 223}, {"lhepx", 287},
        {"sthepx", 415}});
    t.add(X(31), {RT, RA, RB}, e500mc, {
        {"lbdx", 515}, {"lhdx", 547}, {"lwdx", 579}, {"lddx", 611}, {"stbdx", 643}, {"sthdx", 675}, {"stwdx", 707},
        {"stddx", 739}});
    t.add(X(31), {RA, RB}, e500mc, {{"dsn", 483}});
}

static void add_synchronisation(table& t)
{
    const ppc_operand EH = optional(field(0, 1));
    t.add(X(31), {RT, RA0, RB, EH}, ppc | vle, {{"lwarx", 20}});
    t.add(X(31), {RT, RA0, RB, EH}, ppc64, {{"ldarx", 84}});
    t.add(X(31), {RT, RA0, RB, EH}, power7, {{"lbarx", 52}, {"lharx", 116}});
    t.add(X(31).with(1), {RS, RA0, RB}, ppc | vle, {{"stwcx.", 150}});
    t.add(X(31).with(1), {RS, RA0, RB}, ppc64, {{"stdcx.", 214}});
    t.add(X(31).with(1), {RS, RA0, RB}, power7, {{"stbcx.", 694}, {"sthcx.", 726}});

    const ppc_operand weight = field(21, 2);
    t.add(X(19), {}, renamed, {{"isync|ics", 150}});
    t.add(X(31).with(fixed(weight, 1)), {}, {ppc, e500}, {{"lwsync", 598}});
    t.add(X(31).with(fixed(weight, 2)), {}, ppc64, {{"ptesync", 598}});
    t.add(X(31), {}, {renamed, booke | ppc476}, {{"sync|dcs", 598}, {"eieio", 854}});
    t.add(X(31), {}, booke | ppc476, {{"msync", 598}});
    t.add(X(31), {weight}, ppc, {{"sync", 598}});
    t.add(X(31), {optional(field(21, 5))}, booke | a2 | ppc476, {{"mbar", 854}});
    t.add(X(31), {}, power7 | e500mc | a2, {{"wait", 62}});
    t.add(X(31).with(fixed(weight, 1)), {}, power7 | e500mc | a2, {{"waitrsv", 62}});
    t.add(X(31).with(fixed(weight, 2)), {}, power7 | e500mc | a2, {{"waitimpl", 62}});
}

// Servers name the cache, or the kind of touch, last; embedded processors first.
static void add_cache_control(table& t)
{
    const ppc_operand CT = optional(field(21, 5));
    t.add(X(31), {RA0, RB}, ppc | vle, {
        {"dcbst", 54}, {"dcbi", 470}, {"dcba", 758}, {"icbi", 982}, {"dcbz|dclz", 1014}});
    t.add(X(31), {RA0, RB, optional(field(21, 2))}, ppc | vle, {{"dcbf", 86}});
    t.add(X(31).with(fixed(L, 1)), {RA0, RB}, power4 | e500mc, {{"dcbzl", 1014}});
    t.add(X(31).with(fixed(L, 1)), {RA0, RB}, e500mc, {{"dcbal", 758}});
    t.add(X(31), {RA0, RB, CT}, {ppc, booke}, {{"dcbtst", 246}, {"dcbt", 278}});
    t.add(X(31), {CT, RA0, RB}, booke | vle, {{"dcbtst", 246}, {"dcbt", 278}});
    t.add(X(31), {field(21, 5), RA0, RB}, booke | a2 | ppc476 | vle, {{"icbt", 22}});
    t.add(X(31), {field(21, 5), RA0, RB}, cache_lock | ppc476 | titan, {
        {"dcbtstls", 134}, {"dcbtls", 166}, {"icblc", 230}, {"dcblc", 390}, {"icbtls", 486}});
    t.add(X(31).with(1), {field(21, 5), RA0, RB}, e6500, {{"icblq.", 198}, {"dcblq.", 422}});
    t.add(X(31), {RA0, RB}, e500mc | a2, {{"dcbstep", 63}, {"dcbfep", 127}, {"icbiep", 991}, {"dcbzep", 1023}});
    t.add(X(31), {field(21, 5), RA0, RB}, e500mc | a2, {{"dcbtstep", 255}, {"dcbtep", 319}});

    const ppc_dialect ppc4xx = ppc403 | ppc440 | ppc476 | titan;
    t.add(X(31), {RA, RB}, ppc403, {{"icbt", 262}});
    t.add(X(31), {RA, RB}, ppc4xx, {{"dccci", 454}, {"iccci", 966}});
    t.add(X(31), {field(21, 4)}, ppc476 | a2, {{"dci", 454}, {"ici", 966}});
    t.add(X(31), {RT, RA0, RB}, {ppc4xx, ppc476}, {{"dcread", 486}});
    t.add(X(31), {RT, RA0, RB}, ppc476 | titan, {{"dcread", 326}});
    t.add(X(31), {RA0, RB}, ppc4xx, {{"icread", 998}});
    t.add(X(31), {}, branch_lock, {{"bblels", 518}, {"bbelr", 550}});
}

void add_storage(table& t)
{
    add_loads_and_stores(t);
    add_synchronisation(t);
    add_cache_control(t);
}
// clang-format on

} // namespace kiv::ppc_instructions
