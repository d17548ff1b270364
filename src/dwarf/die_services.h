// What an expression can ask of the DIEs of its unit, long after that was read.
#pragma once

#include "dwarf/location.h"
#include "utility/function_ref.h"

namespace kiv {

// The location of the DIE at a section offset, which may lie in another unit than `from`. Of a location list, it is
// the entry for the address that `get_pc` gives.
exprloc_baton die_location_block(dwarf2_per_cu& from, std::uint32_t offset, function_ref<core_addr()> get_pc);

// These take an offset within the unit.
std::span<const byte> dwarf_procedure_block(dwarf2_per_cu& unit, std::uint32_t die, function_ref<core_addr()> get_pc);
type* die_type_at_unit_offset(dwarf2_per_cu& unit, std::uint32_t die); // null unless the type has been made

} // namespace kiv
