// Software breakpoints planted by writing the architecture's breakpoint instruction into memory.
// Each routine gives 0 on success, else the status of the failed transfer.
#pragma once

namespace kiv {

struct bp_target_info;
struct kivarch;

// Through the architecture's hooks, whose defaults are the second pair.
int memory_insert_breakpoint(kivarch* arch, bp_target_info* placement);
int memory_remove_breakpoint(kivarch* arch, bp_target_info* placement);

int default_memory_insert_breakpoint(kivarch* arch, bp_target_info* placement);
int default_memory_remove_breakpoint(kivarch* arch, bp_target_info* placement);

} // namespace kiv
