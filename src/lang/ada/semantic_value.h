// What the tokens and the rules of the Ada grammar carry.
#pragma once

#include "common/basic_types.h"

#include <string_view>

namespace kiv {

struct block;
struct type;

struct ada_typed_integer {
    longest value;
    struct type* type;
};

struct ada_typed_float {
    double value;
    struct type* type;
};

union ada_semantic_value {
    ada_semantic_value() {}

    ada_typed_integer integer;
    ada_typed_float floating;
    std::string_view text; // borrows from the parse's text pool or from the input
    struct type* type;
    const struct block* block;
    longest count;
};

} // namespace kiv
