// The function that contains an address.

#pragma once

#include "common/basic_types.h"
#include "symtab/unread_unit.h"

#include <optional>

namespace kiv {

struct objfile_section;
struct symbol;

// The function's symbol, passing over inlined functions; null without debug information.
symbol* find_pc_function(core_addr pc);
symbol* find_pc_sect_function(core_addr pc, objfile_section* section);
// The names and the start of the same function, where perhaps only its unit's lines have been read.
std::optional<function_at_pc> find_pc_sect_function_names(core_addr pc, objfile_section* section);

// 0 if unknown.
core_addr get_pc_function_start(core_addr pc);

struct function_extent {
    const char* name = nullptr; // the linkage name
    core_addr start = 0;
    core_addr end = 0;     // the first address after the function
    bool indirect = false; // it is the resolver of an indirect function
};

// From the debug information or, failing that, from the minimal symbols.
std::optional<function_extent> find_pc_partial_function(core_addr pc);

// The last answer is remembered; this forgets it when symbols go away or move.
void clear_pc_function_cache();

} // namespace kiv
