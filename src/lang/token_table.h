// The tables of operators and keywords through which the lexers of the C family, Objective-C, Java and Go recognise
// their fixed tokens: rows searched in order, the first that fits winning.
#pragma once

#include "expr/opcodes.h"

#include <span>
#include <string_view>

namespace kiv {

struct token_row {
    std::string_view text;
    int code;                      // the grammar's token
    exp_opcode opcode = BINOP_END; // BINOP_END where no operation goes with the token
    bool cplus_only = false;       // recognised only while the language is C++
};

constexpr token_row cplus_token(std::string_view text, int code, exp_opcode opcode = BINOP_END)
{
    return {text, code, opcode, true};
}

// The first operator that INPUT starts with, consumed from it; null when none does. Operator tables list the longer
// operators first.
const token_row* consume_operator(std::string_view& input, std::span<const token_row> table, bool is_cplus = false);

// The keyword that the whole of WORD is, or null.
const token_row* find_keyword(std::string_view word, std::span<const token_row> table, bool is_cplus = false);

} // namespace kiv
