// What the breakpoint code and a target tell each other about one planted breakpoint or watchpoint.
#pragma once

#include "common/basic_types.h"
#include "utility/byte_order.h"

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace kiv {

struct address_space;
struct agent_expr;

// The kind of access that a hardware watchpoint reports.
enum class watch_access { none = -1, write, read, access, execute };

// The placement of one location in the target.
struct bp_target_info {
    const address_space* placed_address_space = nullptr;
    core_addr placed_address = 0; // the target may move it to where the instruction really went
    int length = 0;               // of a ranged breakpoint

    // The memory that the breakpoint instruction replaced. A length of zero means that it hides nothing.
    std::array<byte, 16> shadow_contents{};
    int shadow_len = 0;
    int placed_size = 0;
    // The instruction that hides it, as the target wrote it. A byte of it that memory no longer holds was stored
    // there by the program since.
    std::array<byte, 16> placed_contents{};

    // Bytecode for the target to evaluate and to run, borrowed from the locations. The target empties the lists
    // once it has used them.
    std::vector<const agent_expr*> conditions;
    std::vector<const agent_expr*> commands;
    bool persist = false; // the commands keep running after the debugger disconnects

    // Memory under a planted instruction is the program's byte by byte: where `found`, the memory at the placement,
    // differs from what was planted, the program stored that byte, which the shadow takes. A byte that the program
    // stored with the planted value cannot be told apart, and stays as it was.
    void take_program_bytes(std::span<const byte> found)
    {
        for (std::size_t i = 0; i < found.size(); i++)
            if (found[i] != placed_contents[i])
                shadow_contents[i] = found[i];
    }
};

} // namespace kiv
