// What the tokens and the rules of the Modula-2 grammar carry.
#pragma once

#include "common/basic_types.h"

#include <string_view>

namespace kiv {

struct block;
struct symbol;
struct type;

union m2_semantic_value {
    m2_semantic_value() {}

    longest integer;
    double floating;
    std::string_view text;
    struct symbol* symbol;
    const struct block* block;
    struct type* type;
};

} // namespace kiv
