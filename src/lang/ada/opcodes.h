// The operators that only Ada expressions hold, numbered after the standard ones.
#pragma once

#include "expr/opcodes.h"

namespace kiv {

inline constexpr exp_opcode ada_opcode(int number)
{
    return static_cast<exp_opcode>(number);
}

inline constexpr exp_opcode BINOP_IN_BOUNDS = ada_opcode(96); // X in A'range(N): the dimension N
inline constexpr exp_opcode TERNOP_IN_RANGE = ada_opcode(97);
inline constexpr exp_opcode OP_ATR_FIRST = ada_opcode(98);
inline constexpr exp_opcode OP_ATR_LAST = ada_opcode(99);
inline constexpr exp_opcode OP_ATR_LENGTH = ada_opcode(100);
inline constexpr exp_opcode OP_ATR_IMAGE = ada_opcode(101);
inline constexpr exp_opcode OP_ATR_MAX = ada_opcode(102);
inline constexpr exp_opcode OP_ATR_MIN = ada_opcode(103);
inline constexpr exp_opcode OP_ATR_MODULUS = ada_opcode(104);
inline constexpr exp_opcode OP_ATR_POS = ada_opcode(105);
inline constexpr exp_opcode OP_ATR_SIZE = ada_opcode(106);
inline constexpr exp_opcode OP_ATR_TAG = ada_opcode(107);
inline constexpr exp_opcode OP_ATR_VAL = ada_opcode(108);
inline constexpr exp_opcode UNOP_QUAL = ada_opcode(109);       // the type
inline constexpr exp_opcode UNOP_IN_RANGE = ada_opcode(110);   // the type
inline constexpr exp_opcode OP_AGGREGATE = ada_opcode(111);    // the number of associations
inline constexpr exp_opcode OP_OTHERS = ada_opcode(112);
inline constexpr exp_opcode OP_CHOICES = ada_opcode(113);      // the number of choices
inline constexpr exp_opcode OP_POSITIONAL = ada_opcode(114);   // the position
inline constexpr exp_opcode OP_DISCRETE_RANGE = ada_opcode(115);

static_assert(BINOP_IN_BOUNDS > OP_EXTENDED0);

inline constexpr bool is_ada_attribute(exp_opcode op)
{
    return op >= OP_ATR_FIRST && op <= OP_ATR_VAL;
}

// The attribute's word, "<?>" for any other code.
const char* ada_attribute_name(exp_opcode op);

} // namespace kiv
