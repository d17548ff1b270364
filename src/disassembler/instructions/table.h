// The notation in which the opcode table is written.
//
//     t.add(X(31), {RT, RA, RB}, shared, {{"add[o][.]|cax[o][.]", 266}, {"addc[o][.]|a[o][.]", 10}});
//
// enters instructions that have the same form, operands and families, each with its extended opcode. A letter in
// brackets is a variant that sets one more bit. Behind a bar stands the name that POWER has for the instruction.
// Every bit that is not part of an operand has to match. The first row that fits a word wins, so an extended mnemonic
// goes before the instruction that it abbreviates.
#pragma once

#include "disassembler/opcodes.h"

#include <initializer_list>
#include <string_view>
#include <vector>

namespace kiv::ppc_instructions {

using namespace ppc_family;
using namespace ppc_operands;

// Sets of families that many rows have.
constexpr ppc_dialect renamed = ppc | common;              // POWER has it too, but under another name
constexpr ppc_dialect shared = ppc | power | common | vle; // the same everywhere
constexpr ppc_dialect old_power = power | ppc601;          // the 601 kept most of what PowerPC dropped
constexpr ppc_dialect embedded = booke | ppc403 | ppc476 | a2;

// The bits that the instructions of a group have in common, and where their own numbers go.
struct form {
    uint32_t bits;
    int shift;
    uint32_t ignored = 0; // neither opcode nor operand
    uint32_t width_mask = 0xffffffff;

    constexpr form with(uint32_t more) const { return {bits | more, shift, ignored, width_mask}; }
    constexpr form ignoring(uint32_t more) const { return {bits, shift, ignored | more, width_mask}; }
};

constexpr form extended(uint32_t major, int shift)
{
    return {major << 26, shift};
}

constexpr form X(uint32_t major) // also the XO, XL, XFX and A forms
{
    return extended(major, 1);
}

constexpr form PRIMARY = {0, 26}; // the number is the major opcode
constexpr form VX = extended(4, 0);

struct families {
    constexpr families(ppc_dialect in, ppc_dialect except = 0) : in(in), except(except) {}

    ppc_dialect in;
    ppc_dialect except;
};

struct entry {
    std::string_view names;
    uint32_t number;
};

class table {
public:
    void add(form shape, const std::vector<ppc_operand>& operands, families where,
             std::initializer_list<entry> entries);

    std::vector<ppc_opcode> rows;

private:
    void add_variants(ppc_opcode row);
};

void add_branches(table& t);
void add_fixed_point(table& t);
void add_storage(table& t);
void add_floating_point(table& t);
void add_decimal(table& t);
void add_paired_single(table& t);
void add_system(table& t);
void add_altivec(table& t);
void add_vsx(table& t);
void add_spe(table& t);
void add_multiply_accumulate(table& t);
void add_power(table& t);
void add_vle(table& t);

} // namespace kiv::ppc_instructions
