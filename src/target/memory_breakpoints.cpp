// Planting and lifting a software breakpoint by writing to the program's memory.
#include "target/memory_breakpoints.h"

#include "arch/kivarch.h"
#include "breakpoint/target_info.h"
#include "common/errors.h"
#include "target/transfer.h"

#include <algorithm>

namespace kiv {

int memory_insert_breakpoint(kivarch* arch, bp_target_info* placement)
{
    return kivarch_memory_insert_breakpoint(arch, placement);
}

int memory_remove_breakpoint(kivarch* arch, bp_target_info* placement)
{
    return kivarch_memory_remove_breakpoint(arch, placement);
}

int default_memory_insert_breakpoint(kivarch* arch, bp_target_info* placement)
{
    const std::span<const byte> instruction = kivarch_breakpoint_from_pc(arch, placement->placed_address);
    if (instruction.empty())
        throw_formatted_error("Software breakpoints not implemented for this target.");
    placement->placed_size = placement->shadow_len = instruction.size();

    // The read sees through breakpoints, this one's own shadow included: so it must not go straight into the shadow.
    auto displaced = placement->shadow_contents;
    if (const int status =
            target_read_memory(placement->placed_address, std::span(displaced).first(instruction.size())))
        return status;
    placement->shadow_contents = displaced;
    std::ranges::copy(instruction, placement->placed_contents.begin());
    return target_write_raw_memory(placement->placed_address, instruction);
}

// What goes back is what the instruction displaced, with whatever the program has stored over it since.
int default_memory_remove_breakpoint(kivarch*, bp_target_info* placement)
{
    take_program_bytes_from_memory(*placement);
    return target_write_raw_memory(placement->placed_address,
                                   std::span(placement->shadow_contents).first(placement->placed_size));
}

void take_program_bytes_from_memory(bp_target_info& placement)
{
    decltype(placement.placed_contents) found{};
    const std::span<byte> placed = std::span(found).first(placement.placed_size);
    if (target_read_raw_memory(placement.placed_address, placed) == 0)
        placement.take_program_bytes(placed);
}

bool breakpoint_instruction_in_memory(const bp_target_info& placement)
{
    decltype(placement.placed_contents) found{};
    const std::span<byte> placed = std::span(found).first(placement.placed_size);
    return target_read_raw_memory(placement.placed_address, placed) != 0 ||
           std::ranges::equal(placed, std::span(placement.placed_contents).first(placement.placed_size));
}

} // namespace kiv
