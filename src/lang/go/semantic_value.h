// What the tokens and the rules of the Go grammar carry.
#pragma once

#include "common/basic_types.h"
#include "expr/opcodes.h"

#include <string_view>
#include <vector>

namespace kiv {

struct block;
struct symbol;
struct type;

struct go_name {
    std::string_view text;
    struct symbol* symbol;
    struct type* type; // of a type's name
    const struct block* block; // where the symbol was found
    bool is_field_of_this;
};

struct go_number {
    struct type* type;
    longest integer;
    double floating;
};

// A string or character literal; its numeric escapes are still spelled out.
struct go_literal {
    int kind;
    std::string_view text;
};

union go_semantic_value {
    go_semantic_value() {}

    go_name name;
    go_number number;
    go_literal literal;
    exp_opcode opcode;
    longest count;
    struct type* type;
    std::vector<go_literal>* literals; // borrowed from the lexer's pool
};

} // namespace kiv
