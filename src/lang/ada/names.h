// Converting Ada names between their encoded and decoded forms, and matching them.
#pragma once

#include "expr/opcodes.h"

#include <span>
#include <string>
#include <string_view>

namespace kiv {

struct ada_operator_name_row {
    std::string_view encoded;
    std::string_view decoded; // with its double quotes
    exp_opcode op;
};

// Decoding and encoding take the first row that matches; the unary operators come last.
std::span<const ada_operator_name_row> ada_operator_names();

// Upper case to lower case; a name in single quotes loses them and keeps its case.
std::string ada_case_fold_name(std::string_view name);

} // namespace kiv
