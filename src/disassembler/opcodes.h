// The opcode table, and finding a word in it. Its rows are written in the files of instructions/.
#pragma once

#include "disassembler/operands.h"

#include <span>
#include <string>
#include <vector>

namespace kiv {

struct ppc_opcode {
    std::string name;
    uint32_t opcode;
    uint32_t mask;          // the bits of a word that must equal the opcode's
    ppc_dialect flags;      // the row holds in a dialect with any of these families
    ppc_dialect deprecated; // and none of these
    std::vector<ppc_operand> operands;

    // A 16-bit VLE instruction, which is the upper half of the word that was fetched.
    bool is_short() const { return mask <= 0xffff; }
};

// By major opcode. Within one, the first row that fits a word is its preferred spelling.
std::span<const ppc_opcode> ppc_opcodes();

const ppc_opcode* ppc_opcode_lookup(uint32_t word, ppc_dialect dialect);
const ppc_opcode* ppc_vle_lookup(uint32_t word);

} // namespace kiv
