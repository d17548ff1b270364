// What the tokens and the rules of the Java grammar carry.
#pragma once

#include "common/basic_types.h"
#include "expr/opcodes.h"

#include <string_view>

namespace kiv {

struct type;

struct java_number {
    struct type* type;
    longest integer;
    double floating;
};

union java_semantic_value {
    java_semantic_value() {}

    java_number number;
    std::string_view text;
    struct type* type;
    longest count;
    exp_opcode opcode;
};

} // namespace kiv
