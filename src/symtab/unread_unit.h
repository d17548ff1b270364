// What a reader tells of a unit of which it has read only the lines.
#pragma once

#include "symtab/symbol.h"

#include <optional>

namespace kiv {

// The function that holds an address: its names as its symbol would have them, and where its block starts.
struct function_at_pc {
    symbol_common names;
    core_addr start = 0;
};

class unread_unit {
public:
    // Reads the unit's blocks and symbols into its symtabs, which are whole afterwards.
    virtual void read_whole() = 0;

    // The outermost function that is not inlined, around the innermost block that the whole unit would have at `pc`;
    // null where that block is in no function. Nothing when only the whole unit can tell.
    virtual std::optional<std::optional<function_at_pc>> function_at(core_addr pc) = 0;

    // The range of the unit's global block.
    core_addr start = 0;
    core_addr end = 0;

protected:
    ~unread_unit() = default;
};

} // namespace kiv
