// Following a program to where the loader has put it.
#pragma once

#include "platform/platform.h"

namespace kiv::amigaos {

// Moves the executable's section table, the main symbol file and the breakpoints.
void relocate_to_loaded_addresses(const platform::ElfHandle* elf);

} // namespace kiv::amigaos
