// What the tokens and the rules of the Pascal grammar carry.
#pragma once

#include "common/basic_types.h"
#include "expr/opcodes.h"

#include <string_view>

namespace kiv {

struct block;
struct symbol;
struct type;

struct pascal_number {
    struct type* type;
    longest integer;
};

struct pascal_float {
    struct type* type;
    double number;
};

// A word, and what it was found to mean.
struct pascal_name {
    std::string_view text;
    struct symbol* symbol;
    struct type* type;         // of a type's name
    const struct block* block; // where the symbol was found; of a file's name, its static block
    bool is_field_of_this;
};

union pascal_semantic_value {
    pascal_semantic_value() {}

    pascal_number number;
    pascal_float floating;
    pascal_name name;
    std::string_view bytes; // of a string, its escapes decoded
    struct type* type;
    const struct block* block;
    longest count;
    bool flag;
};

// What the grammar follows while it builds: the static type of the operand written last, and whether a field name
// is wanted next.
struct pascal_parse_state {
    struct type* current_type = nullptr;
    bool searching_field = false;
};

} // namespace kiv
