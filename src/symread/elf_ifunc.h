// How the ELF reader finds the function that an indirect function stands for.
#pragma once

#include "symtab/minimal_symbol.h"

#include <optional>
#include <string_view>

namespace kiv {

extern const indirect_function_ops elf_ifunc_ops;

// Remembers the answer with the object file of the function chosen; false when the address is no function's start,
// or a PLT stub.
bool elf_ifunc_record_cache(std::string_view name, core_addr address);
std::optional<core_addr> elf_zelk_ifunc_resolve_by_cache(std::string_view name);
// What the run-time stored in the slot that the PLT jumps through, once it is a function's address.
std::optional<core_addr> elf_ifunc_resolve_by_got_slot(std::string_view name);

} // namespace kiv
