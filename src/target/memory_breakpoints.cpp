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

int default_memory_remove_breakpoint(kivarch*, bp_target_info* placement)
{
    return target_write_raw_memory(placement->placed_address,
                                   std::span(placement->shadow_contents).first(placement->placed_size));
}

} // namespace kiv
