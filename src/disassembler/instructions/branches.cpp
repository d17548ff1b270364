// Branches, traps and the logic of the condition register.
#include "disassembler/instructions/table.h"

#include <string>

namespace kiv::ppc_instructions {

namespace {

constexpr uint32_t absolute_bit = 0x2;
constexpr uint32_t to_link_register = 16;
constexpr uint32_t to_count_register = 528;
constexpr uint32_t branch_always = 0x14;
constexpr uint32_t prediction_bit = 0x1;

// A test that has a mnemonic of its own.
struct branch_test {
    std::string name;
    uint32_t options;
    uint32_t hint_bit;      // that says, in the newer encoding, that the prediction bit is meant; 0 if there is none
    uint32_t condition_bit; // within its field
    std::vector<ppc_operand> operands;

    bool uses_counter() const { return !(options & 0x4); }
    uint32_t bits() const { return fixed(BO, options) | fixed(BI, condition_bit); }
};

std::vector<branch_test> branch_tests()
{
    const ppc_operand CR = optional(BFA);
    // clang-format off
    return {
        {"bdnz", 0x10, 0x8, 0, {}},    {"bdz", 0x12, 0x8, 0, {}},
        {"bge", 0x04, 0x2, 0, {CR}},   {"ble", 0x04, 0x2, 1, {CR}},  {"bne", 0x04, 0x2, 2, {CR}},
        {"bns", 0x04, 0x2, 3, {CR}},   {"blt", 0x0c, 0x2, 0, {CR}},  {"bgt", 0x0c, 0x2, 1, {CR}},
        {"beq", 0x0c, 0x2, 2, {CR}},   {"bso", 0x0c, 0x2, 3, {CR}},
        {"bdnzf", 0x00, 0, 0, {BI}},   {"bdzf", 0x02, 0, 0, {BI}},
        {"bdnzt", 0x08, 0, 0, {BI}},   {"bdzt", 0x0a, 0, 0, {BI}},
    };
    // clang-format on
}

std::vector<ppc_operand> followed_by(std::vector<ppc_operand> operands, const ppc_operand& last)
{
    operands.push_back(last);
    return operands;
}

// The prediction depends on the direction, so the target operand decides which of the three spellings fits.
void add_with_target(table& t, const std::string& name, form shape, const std::vector<ppc_operand>& hinted,
                     const std::vector<ppc_operand>& plain, ppc_dialect plain_families)
{
    t.add(shape, followed_by(hinted, BD_MINUS), renamed, {{name + "[l]-", 0}});
    t.add(shape, followed_by(hinted, BD_PLUS), renamed, {{name + "[l]+", 0}});
    t.add(shape, followed_by(plain, BD), plain_families, {{name + "[l]", 0}});
    t.add(shape, followed_by(hinted, BDA_MINUS), renamed, {{name + "[l]a-", absolute_bit}});
    t.add(shape, followed_by(hinted, BDA_PLUS), renamed, {{name + "[l]a+", absolute_bit}});
    t.add(shape, followed_by(plain, BDA), plain_families, {{name + "[l]a", absolute_bit}});
}

void add_to_register(table& t, const branch_test& test, const char* which, uint32_t number)
{
    const std::string name = test.name + which + "[l]";
    auto hinting = [&](uint32_t hint) { return X(19).with(test.bits() | fixed(BO, hint)); };
    t.add(hinting(0), test.operands, renamed, {{name, number}});
    t.add(hinting(prediction_bit), test.operands, {renamed, isa2}, {{name + "+", number}});
    if (test.hint_bit != 0) {
        t.add(hinting(test.hint_bit), test.operands, isa2, {{name + "-", number}});
        t.add(hinting(test.hint_bit | prediction_bit), test.operands, isa2, {{name + "+", number}});
    }
}

void add_conditional_branches(table& t)
{
    const form conditional = extended(16, 0);
    for (const branch_test& test : branch_tests()) {
        const form shape = conditional.with(test.bits()).ignoring(fixed(BO, test.hint_bit | prediction_bit));
        add_with_target(t, test.name, shape, test.operands, test.operands,
                        test.uses_counter() ? renamed : renamed | power);
        add_to_register(t, test, "lr", to_link_register);
        if (!test.uses_counter())
            add_to_register(t, test, "ctr", to_count_register);
    }
    add_with_target(t, "bc", conditional, {BOE, BI}, {BO, BI}, renamed | power);

    const form always = X(19).with(fixed(BO, branch_always));
    t.add(always, {}, renamed, {{"blr[l]|br[l]", to_link_register}});
    t.add(always, {}, shared, {{"bctr[l]", to_count_register}});
    t.add(X(19), {BO, BI, optional(field(11, 2))}, renamed,
          {{"bclr[l]|bcr[l]", to_link_register}, {"bcctr[l]|bcc[l]", to_count_register}});
}

void add_traps(table& t)
{
    constexpr entry conditions[] = {{"lgt", 1}, {"llt", 2}, {"eq", 4},  {"lge", 5}, {"lle", 6}, {"gt", 8},
                                    {"ge", 12}, {"lt", 16}, {"le", 20}, {"ne", 24}, {"u", 31}};
    t.add(X(31).with(fixed(TO, 31)), {}, renamed | vle, {{"trap", 4}});
    for (const auto& [letters, number] : conditions) {
        const std::string test(letters);
        const uint32_t bits = fixed(TO, number);
        t.add(PRIMARY.with(bits), {RA, SI}, ppc64, {{"td" + test + "i", 2}});
        t.add(PRIMARY.with(bits), {RA, SI}, renamed, {{"tw" + test + "i|t" + test + "i", 3}});
        t.add(X(31).with(bits), {RA, RB}, ppc64, {{"td" + test, 68}});
        t.add(X(31).with(bits), {RA, RB}, shared, {{"tw" + test + "|t" + test, 4}});
    }
    t.add(PRIMARY, {TO, RA, SI}, ppc64, {{"tdi", 2}});
    t.add(PRIMARY, {TO, RA, SI}, renamed, {{"twi|ti", 3}});
    t.add(X(31), {TO, RA, RB}, ppc64, {{"td", 68}});
    t.add(X(31), {TO, RA, RB}, shared, {{"tw|t", 4}});
}

// clang-format off
void add_condition_logic(table& t)
{
    t.add(X(19), {BF, BFA}, shared, {{"mcrf", 0}});
    t.add(X(19), {BT, BA_IS_BT, BB_IS_BA}, renamed, {{"crclr", 193}, {"crset", 289}});
    t.add(X(19), {BT, BA, BB_IS_BA}, renamed, {{"crnot", 33}, {"crmove", 449}});
    t.add(X(19), {BT, BA, BB}, shared, {
        {"crnor", 33}, {"crandc", 129}, {"crxor", 193}, {"crnand", 225}, {"crand", 257}, {"creqv", 289},
        {"crorc", 417}, {"cror", 449}});

    const form one_field = X(31).with(1 << 20);
    t.add(X(31), {RT, optional(FXM)}, power4, {{"mfcr", 19}});
    t.add(X(31), {RT}, {shared, power4}, {{"mfcr", 19}});
    t.add(one_field, {RT, FXM}, shared, {{"mfocrf", 19}});
    t.add(X(31).with(fixed(FXM, 0xff)), {RS}, shared, {{"mtcr", 144}});
    t.add(X(31), {FXM, RS}, shared, {{"mtcrf", 144}});
    t.add(one_field, {FXM, RS}, shared, {{"mtocrf", 144}});
    t.add(X(31), {BF}, {shared, power7}, {{"mcrxr", 512}});
}
// clang-format on

} // namespace

void add_branches(table& t)
{
    t.add(PRIMARY, {LI}, shared, {{"b[l]", 18}});
    t.add(PRIMARY.with(absolute_bit), {LIA}, shared, {{"b[l]a", 18}});
    t.add(PRIMARY.with(absolute_bit), {optional(field(5, 7))}, ppc, {{"sc", 17}});
    add_conditional_branches(t);
    add_traps(t);
    add_condition_logic(t);
}

} // namespace kiv::ppc_instructions
