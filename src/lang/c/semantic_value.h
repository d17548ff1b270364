// What the tokens and the rules of the C grammar carry.
#pragma once

#include "common/basic_types.h"
#include "expr/opcodes.h"
#include "utility/byte_order.h"

#include <array>
#include <string_view>
#include <vector>

namespace kiv {

struct block;
struct symbol;
struct type;
struct type_stack;

// A word, and what it was found to mean.
struct c_name {
    std::string_view text;
    struct symbol* symbol;
    struct type* type;         // of a type's name
    const struct block* block; // where the symbol was found; of a file's name, its static block
    bool is_field_of_this;
};

struct c_number {
    struct type* type;
    longest integer;
    double floating;
    std::array<byte, 16> decimal;
};

// A string or character constant, its numeric escapes still spelled out.
struct c_literal {
    int kind;
    std::string_view text;
};

union c_semantic_value {
    c_semantic_value() {}

    c_name name;
    c_number number;
    c_literal literal;
    exp_opcode opcode;
    longest count;
    struct type* type;
    const struct block* block;
    const char* spelling;
    // These borrow from the pools of the actions.
    std::vector<c_literal>* literals;
    std::vector<struct type*>* types;
    type_stack* declarator;
};

} // namespace kiv
