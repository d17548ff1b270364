// The operand fields of the instruction word, under the names that the architecture gives them.
#pragma once

#include "disassembler/dialect.h"

#include <bit>
#include <cstdint>
#include <optional>

namespace kiv {

struct ppc_operand {
    // How the value is shown.
    enum class kind : uint8_t {
        number,
        fake, // not at all: the operand only checks the word
        gpr,
        gpr_or_zero, // register 0 means the number 0
        fpr,
        vr,
        vsr,
        cr_field,
        cr_bit,
        relative,
        absolute,
    };

    // Nothing when the word is not to be spelt with this operand.
    using decoder = std::optional<int32_t> (*)(uint32_t word, ppc_dialect dialect);

    uint32_t bits; // of the word; every bit that no operand claims belongs to the opcode
    kind shown = kind::number;
    decoder decode = nullptr; // for a value that is more than the bits as they stand
    bool is_signed = false;
    uint8_t scale = 0;            // the value counts in units of 1 << scale
    bool is_optional = false;     // left out when it, and all the optional ones behind it, are zero
    bool is_displacement = false; // the next operand is its base, in parentheses
};

std::optional<int32_t> ppc_operand_value(const ppc_operand& operand, uint32_t word, ppc_dialect dialect);

// Whether the branch options are an encoding that the dialect defines.
bool ppc_valid_bo(uint32_t options, ppc_dialect dialect);

namespace ppc_operands {

using enum ppc_operand::kind;

// WIDTH bits from bit LOW up, the least significant being bit 0.
constexpr ppc_operand field(int low, int width, ppc_operand::kind shown = number, ppc_operand::decoder decode = nullptr)
{
    return {.bits = ((1u << width) - 1) << low, .shown = shown, .decode = decode};
}

constexpr ppc_operand with_sign(ppc_operand operand, uint8_t scale = 0)
{
    operand.is_signed = true;
    operand.scale = scale;
    return operand;
}

constexpr ppc_operand optional(ppc_operand operand)
{
    operand.is_optional = true;
    return operand;
}

constexpr ppc_operand displacement(ppc_operand operand, uint8_t scale = 0)
{
    operand.is_displacement = true;
    operand.scale = scale;
    return operand;
}

// The bits that make OPERAND have that value, for an extended mnemonic that fixes it.
constexpr uint32_t fixed(const ppc_operand& operand, uint32_t value)
{
    return value << std::countr_zero(operand.bits) & operand.bits;
}

// The two halves of a special register's number change places in the word.
constexpr uint32_t swap_halves(uint32_t number)
{
    return (number & 0x1f) << 5 | (number >> 5 & 0x1f);
}

// Registers.
inline constexpr ppc_operand RT = field(21, 5, gpr), RS = RT, RA = field(16, 5, gpr), RB = field(11, 5, gpr);
inline constexpr ppc_operand RA0 = field(16, 5, gpr_or_zero);
inline constexpr ppc_operand FRT = field(21, 5, fpr), FRS = FRT, FRA = field(16, 5, fpr), FRB = field(11, 5, fpr);
inline constexpr ppc_operand FRC = field(6, 5, fpr);
inline constexpr ppc_operand VD = field(21, 5, vr), VS = VD, VA = field(16, 5, vr), VB = field(11, 5, vr);
inline constexpr ppc_operand VC = field(6, 5, vr);
inline constexpr ppc_operand BF = field(23, 3, cr_field), BFA = field(18, 3, cr_field);
inline constexpr ppc_operand BT = field(21, 5, cr_bit), BA = field(16, 5, cr_bit), BI = BA, BB = field(11, 5, cr_bit);
extern const ppc_operand XT, XA, XB, XC; // six bits each
extern const ppc_operand SPR, SPRG, TBR, FXM;

// Immediates and displacements.
inline constexpr ppc_operand UI = field(0, 16), SI = with_sign(UI), D = displacement(SI);
inline constexpr ppc_operand DS = displacement(with_sign(field(2, 14)), 2),
                             DQ = displacement(with_sign(field(4, 12)), 4);
inline constexpr ppc_operand TO = field(21, 5), L = field(21, 1);
inline constexpr ppc_operand SH = field(11, 5), MB = field(6, 5), ME = field(1, 5);
inline constexpr ppc_operand UIMM = field(16, 5), SIMM = with_sign(UIMM);
extern const ppc_operand SH6, MB6, NB, DM;

// Branches. A target with "minus" or "plus" holds only in a word that predicts the branch as not taken, or as taken.
inline constexpr ppc_operand LI = with_sign(field(2, 24, relative), 2), LIA = with_sign(field(2, 24, absolute), 2);
inline constexpr ppc_operand BD = with_sign(field(2, 14, relative), 2), BDA = with_sign(field(2, 14, absolute), 2);
extern const ppc_operand BD_MINUS, BD_PLUS, BDA_MINUS, BDA_PLUS;
extern const ppc_operand BO, BOE; // the second without its prediction bit

// Checks that a field repeats another.
extern const ppc_operand BA_IS_BT, BB_IS_BA, RB_IS_RS, XB_IS_XA;

// VLE. The operands of a short instruction count from the low end of its own 16 bits.
extern const ppc_operand RX, RY, RZ, ARX, ARY, OIMM, SCI8, LI20, I16A_SIGNED, I16A, I16L;

} // namespace ppc_operands

} // namespace kiv
