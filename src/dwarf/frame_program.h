// Running call-frame instructions. They build, address by address, the rules for finding the canonical frame address
// (the CFA) and the registers of the caller.
#pragma once

#include "dwarf/frame_entries.h"
#include "dwarf/frame_unwinder.h"

#include <vector>

namespace kiv {

enum cfa_rule_kind { CFA_RULE_NONE, CFA_RULE_REG_OFFSET, CFA_RULE_EXPRESSION };

struct cfi_rule_set {
    struct column {
        int dwarf_reg;
        cfi_reg_rule rule;
    };

    // Unspecified for a register that no instruction has mentioned.
    cfi_reg_rule rule_of(int dwarf_reg) const;
    void set_rule(int dwarf_reg, const cfi_reg_rule& rule);

    std::vector<column> columns; // in order of register
    cfa_rule_kind cfa_rule = CFA_RULE_NONE;
    int cfa_reg = 0;
    longest cfa_offset = 0;
    std::span<const byte> cfa_expression;
};

class cfi_state {
public:
    // Runs the instructions of the CIE. `target_pc` is the furthest that the state will be taken.
    cfi_state(const dwarf2_fde& fde, kivarch* arch, core_addr target_pc);

    // Goes on with the instructions of the FDE, until the rules are those for the address.
    void run_to(core_addr pc) { run(fde_instructions_, pc); }

    const cfi_rule_set& rules() const { return rules_; }
    core_addr pc() const { return pc_; }

    // What to add to the CFA register.
    longest cfa_displacement() const;

private:
    void note_producer_quirks();
    void run(byte_cursor& in, core_addr limit);
    bool execute_advance(unsigned opcode, byte_cursor& in);
    bool execute_cfa_rule(unsigned opcode, byte_cursor& in);
    bool execute_register_rule(unsigned opcode, byte_cursor& in);
    bool execute_other(unsigned opcode, byte_cursor& in);
    cfi_reg_rule read_rule(unsigned opcode, byte_cursor& in) const;
    void restore_rule(int dwarf_reg);
    void save_register_window();

    int read_register(byte_cursor& in) const;
    longest factored(ulongest offset) const;

    const dwarf2_fde& fde_;
    const dwarf2_cie& cie_;
    kivarch* arch_;
    byte_cursor fde_instructions_;
    core_addr pc_;
    cfi_rule_set rules_;
    cfi_rule_set initial_; // as the CIE leaves them
    std::vector<cfi_rule_set> remembered_;
    bool cfa_offsets_factored_ = false;
    bool cfa_offsets_reversed_ = false;
};

// The DWARF register that a number in such an entry stands for.
int dwarf2_frame_adjust_regnum(const dwarf2_cie& cie, ulongest number);

} // namespace kiv
