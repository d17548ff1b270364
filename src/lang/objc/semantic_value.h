// What the tokens and the rules of the Objective-C grammar carry.
#pragma once

#include "lang/c/semantic_value.h"

namespace kiv {

// The name of a class of the running program.
struct objc_class_name {
    c_name name;
    core_addr address; // of the class object
};

union objc_semantic_value {
    objc_semantic_value() {}

    c_name name;
    objc_class_name class_name;
    c_number number;
    c_literal literal;
    exp_opcode opcode;
    longest count;
    struct type* type;
    const struct block* block;
};

} // namespace kiv
