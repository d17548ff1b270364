// Just enough decoding of PowerPC instructions to follow prologues, epilogues and branches.

#pragma once

#include "common/basic_types.h"

#include <optional>

namespace kiv {

struct kivarch;

constexpr core_addr ppc_instruction_size = 4;

struct ppc_instruction {
    uint32_t word;

    constexpr bool is(uint32_t pattern, uint32_t mask = 0xffffffff) const { return (word & mask) == pattern; }

    // Whether it is the pattern, but for its immediate operand, its first register, or both.
    constexpr bool is_with_any_immediate(uint32_t pattern) const { return is(pattern, 0xffff0000); }
    constexpr bool is_with_any_rs(uint32_t pattern) const { return is(pattern, 0xfc1fffff); }
    constexpr bool is_with_any_rs_and_immediate(uint32_t pattern) const { return is(pattern, 0xfc1f0000); }

    constexpr int opcode() const { return word >> 26; }
    constexpr int extended_opcode() const { return word >> 1 & 0x3ff; }
    constexpr int rs() const { return word >> 21 & 31; } // the source of a store; the target of most others
    constexpr int ra() const { return word >> 16 & 31; }
    constexpr int displacement() const { return static_cast<int16_t>(word); }

    // The doubleword loads and stores keep more of their opcode in the two low bits.
    constexpr int aligned_displacement() const { return displacement() & ~3; }

    constexpr bool is_conditional_branch() const { return opcode() == 16; }
    constexpr bool is_unconditional_branch() const { return opcode() == 18; }
    constexpr bool is_direct_branch() const { return is_conditional_branch() || is_unconditional_branch(); }
    constexpr bool is_branch_to_lr() const { return opcode() == 19 && extended_opcode() == 16; }
    constexpr bool is_branch_to_ctr() const { return opcode() == 19 && extended_opcode() == 528; }
    constexpr bool is_branch() const { return is_direct_branch() || is_branch_to_lr() || is_branch_to_ctr(); }
    constexpr bool is_bl() const { return is(0x48000001, 0xfc000001); }
    constexpr bool is_blr() const { return is(0x4e800020); }
    constexpr bool is_bctr() const { return is(0x4e800420); }
    constexpr bool is_mflr() const { return is_with_any_rs(0x7c0802a6); }
    constexpr bool is_mtlr() const { return is_with_any_rs(0x7c0803a6); }

    // Of a branch.
    constexpr bool links() const { return word & 1; }
    constexpr bool is_absolute() const { return word & 2; }

    // Of a direct branch that stands at `address`.
    constexpr core_addr branch_target(core_addr address) const
    {
        int offset = is_conditional_branch() ? aligned_displacement() : (static_cast<int32_t>(word << 6) >> 6) & ~3;
        return (is_absolute() ? 0 : address) + offset;
    }
};

// The first raises the memory error, where the second answers nothing.
ppc_instruction ppc_read_instruction(kivarch* arch, core_addr address);
std::optional<ppc_instruction> ppc_try_read_instruction(kivarch* arch, core_addr address);

} // namespace kiv
