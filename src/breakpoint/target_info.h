// What the breakpoint code and a target tell each other about one planted breakpoint or watchpoint.
#pragma once

#include "common/basic_types.h"
#include "utility/byte_order.h"

#include <array>
#include <cstddef>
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
    // The instruction that hides it, as the target wrote it.
    std::array<byte, 16> placed_contents{};

    // Bytecode for the target to evaluate and to run, borrowed from the locations. The target empties the lists
    // once it has used them.
    std::vector<const agent_expr*> conditions;
    std::vector<const agent_expr*> commands;
    bool persist = false; // the commands keep running after the debugger disconnects

};

} // namespace kiv
