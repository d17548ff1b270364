// The operator codes of expressions.
#pragma once

namespace kiv {

enum exp_opcode : int {
#define KIV_OPCODE(name, layout, operands) name,
#include "expr/opcodes.def"
#undef KIV_OPCODE
    OP_EXTENDED0 // the first code that a language may define for itself
};

enum eval_mode : int {
    eval_normal,
    eval_skip,               // only step over the subexpression
    eval_avoid_side_effects, // find the type and lvalue kind, changing nothing
};

// The datum of an OP_F90_RANGE group.
enum class f90_range_kind { both_default, low_default, high_default, both_given };

} // namespace kiv
