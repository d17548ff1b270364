// Planting breakpoints in code that the program itself may not write.
#pragma once

namespace kiv {
struct bp_target_info;
struct kivarch;
} // namespace kiv

namespace kiv::amigaos {

// Both answer 0, or an error number for an address that is no instruction of a loaded program.
int amigaos_memory_insert_breakpoint(kivarch* arch, bp_target_info* placement);
int amigaos_memory_remove_breakpoint(kivarch* arch, bp_target_info* placement);

} // namespace kiv::amigaos
