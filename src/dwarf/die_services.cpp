// Going back to the DIEs of a unit on behalf of an expression.
#include "dwarf/die_services.h"

#include "common/errors.h"
#include "dwarf/die.h"
#include "dwarf/location_list.h"
#include "dwarf/per_objfile.h"
#include "dwarf/symbols.h"
#include "dwarf/types.h"
#include "dwarf/unit_cache.h"
#include "dwarf/unit_reader.h"

namespace kiv {
namespace {

// Goes back to the DIEs of a unit to fetch the bytes of a location, or a type that has already
// been made. Offsets within a unit become section offsets by adding the offset in its header;
// dwarf_procedure_block does so and then relies on die_location_block, which loads the unit and
// follows the offset.
[[noreturn]] void no_such_die(const dwarf2_per_cu& unit, std::uint32_t offset)
{
    throw_formatted_error("Dwarf Error: Cannot find DIE at 0x%x referenced in module %s", offset, unit.owner->module());
}

} // namespace

exprloc_baton die_location_block(dwarf2_per_cu& from, std::uint32_t offset, function_ref<core_addr()> get_pc)
{
    dwarf_loaded_unit* loaded = load_cu(from);
    const die_record* die = loaded ? follow_die_offset(*loaded, offset) : nullptr;
    if (!die)
        no_such_die(from, offset);

    // The unit is that of the DIE found, not `from`: the offset may lead into another one. Without
    // DW_AT_location, `data` stays empty and nothing is thrown.
    exprloc_baton result{.per_cu = &die->unit->per_cu};
    std::optional<loclist_baton> list;
    if (const attribute* location = die_find_attribute(die, DW_AT_location)) {
        list = location_list_of(*location, *die->unit);
        result.data = location->block();
        if (!list && !location->is_block())
            throw_formatted_error(
                "Dwarf Error: DIE at 0x%x referenced in module %s is neither DW_FORM_block* nor DW_FORM_exprloc",
                offset, from.owner->module());
    }

    // From here on the DIEs may be gone: looking for the pc can expand other units.
    loaded->age = 0;
    age_cached_units(*from.owner);
    if (list)
        result.data = dwarf2_find_location_expression(*list, get_pc());
    return result;
}

std::span<const byte> dwarf_procedure_block(dwarf2_per_cu& unit, std::uint32_t die, function_ref<core_addr()> get_pc)
{
    const comp_unit_head& header = per_cu_header_of(unit);
    // With a header at 0x100 and a total length of 0x40, 0x3f becomes 0x13f and 0x40 is refused.
    if (die >= header.total_length())
        no_such_die(unit, header.offset + die);
    return die_location_block(unit, header.offset + die, get_pc).data;
}

type* die_type_at_unit_offset(dwarf2_per_cu& unit, std::uint32_t die)
{
    return find_die_type(unit, per_cu_header_of(unit).offset + die);
}

} // namespace kiv
