// What the tokens and the rules of the Fortran grammar carry.
#pragma once

#include "common/basic_types.h"
#include "expr/opcodes.h"

#include <string_view>

namespace kiv {

struct symbol;
struct type;

struct fortran_number {
    struct type* type;
    longest integer;
};

struct fortran_name {
    std::string_view text;
    struct symbol* symbol;
    const struct block* block;
};

union fortran_semantic_value {
    fortran_semantic_value() {}

    fortran_number number;
    double floating;
    std::string_view text;
    fortran_name name;
    struct type* type;
    exp_opcode opcode;
    longest count;
};

} // namespace kiv
