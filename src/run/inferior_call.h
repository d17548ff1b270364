// Calling a function of the program being debugged.
#pragma once

#include "common/basic_types.h"

#include <span>

namespace kiv {

struct type;
struct value;

// Never null: a void function gives a value of void type. A call that does not return raises an error.
value* call_function_by_hand(value* function, std::span<value* const> args);

struct function_address {
    core_addr address = 0;
    type* return_type = nullptr; // null when it cannot be known
};
function_address find_function_addr(value* function);

} // namespace kiv
