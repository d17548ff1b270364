// Facts about a unit that can be had without loading it.
#include "dwarf/unit.h"

#include "dwarf/die.h"
#include "dwarf/per_objfile.h"
#include "dwarf/unit_reader.h"
#include "symtab/objfile.h"

#include <algorithm>

namespace kiv {

objfile* dwarf_loaded_unit::file() const
{
    return dwarf.file;
}

const std::string& dwarf_loaded_unit::module() const
{
    return dwarf.module();
}

void dwarf_loaded_unit::set_dies(std::vector<die_record*> read, bool kept)
{
    // The reader reserves for the DIEs that a unit of its size typically has.
    dies = std::move(read);
    if (kept)
        dies.shrink_to_fit();
    die_offsets.clear();
    die_offsets.reserve(dies.size());
    for (const die_record* die : dies)
        die_offsets.push_back(die->offset);
}

die_record* dwarf_loaded_unit::find_die(dwarf_offset offset) const
{
    const auto found = std::ranges::lower_bound(die_offsets, offset);
    if (found != die_offsets.end() && *found == offset) [[likely]]
        return dies[static_cast<std::size_t>(found - die_offsets.begin())];
    return more_dies ? more_dies->read_die(offset) : nullptr;
}

void dwarf_loaded_unit::insert_dies(std::span<die_record* const> read)
{
    if (read.empty())
        return;
    const auto at = std::ranges::lower_bound(die_offsets, read.front()->offset) - die_offsets.begin();
    dies.insert(dies.begin() + at, read.begin(), read.end());
    std::vector<dwarf_offset> offsets(read.size());
    std::ranges::transform(read, offsets.begin(), &die_record::offset);
    die_offsets.insert(die_offsets.begin() + at, offsets.begin(), offsets.end());
}

die_record* dwarf_loaded_unit::find_loaded_die(dwarf_offset offset) const
{
    const auto found = std::ranges::lower_bound(die_offsets, offset);
    return found != die_offsets.end() && *found == offset ? dies[static_cast<std::size_t>(found - die_offsets.begin())]
                                                          : nullptr;
}

const comp_unit_head& per_cu_header_of(dwarf2_per_cu& unit)
{
    if (!unit.header)
        init_cutu_and_read_dies(unit, unit_retention::discard, [](die_reader_state&, die_record*, bool) {});
    return *unit.header;
}

objfile* per_cu_objfile(const dwarf2_per_cu& unit)
{
    objfile* file = unit.owner->file;
    return file->separate_debug_objfile_backlink ? file->separate_debug_objfile_backlink : file;
}

core_addr per_cu_text_offset(const dwarf2_per_cu& unit)
{
    return unit.owner->text_offset();
}

} // namespace kiv
