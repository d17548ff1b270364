// The code that a DIE covers. Addresses here are as linked, unless it says otherwise.
#pragma once

#include "common/basic_types.h"
#include "utility/function_ref.h"

#include <algorithm>
#include <optional>

namespace kiv {

class symtab_builder;
struct block;
struct die_record;
struct dwarf_loaded_unit;

// From `low` up to, but not including, `high`. By default nothing, in such a way that widening works.
struct pc_bounds {
    core_addr low = ~core_addr{0};
    core_addr high = 0;

    bool empty() const { return low >= high; }

    void widen(pc_bounds other)
    {
        low = std::min(low, other.low);
        high = std::max(high, other.high);
    }
};

// The hull of the DIE's code; none if it has none, or the linker left it out. `visit` is given each interval.
std::optional<pc_bounds> die_pc_bounds(const die_record* die, function_ref<void(pc_bounds)> visit = nullptr);

// Whether the list of ranges at that value of a DW_AT_ranges below the unit's top DIE holds code that the linker kept,
// as die_pc_bounds would find.
bool range_list_has_code(const dwarf_loaded_unit& unit, std::uint64_t list);

// The DIE's own bounds, or else the hull of the functions in it.
pc_bounds die_scope_pc_bounds(const die_record* die);

// The intervals, not empty, that the DIE's block is made to cover, as linked.
void visit_block_ranges(const die_record* die, function_ref<void(pc_bounds)> visit);

// Tells the builder exactly which addresses, relocated, belong to the DIE's block.
void dwarf2_record_block_ranges(const die_record* die, block* scope, symtab_builder& builder);

} // namespace kiv
