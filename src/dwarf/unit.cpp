// Facts about a unit that can be had without loading it.
#include "dwarf/unit.h"

#include "dwarf/die.h"
#include "dwarf/per_objfile.h"
#include "dwarf/unit_reader.h"
#include "symtab/objfile.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace kiv {

objfile* dwarf_loaded_unit::file() const
{
    return dwarf.file;
}

const std::string& dwarf_loaded_unit::module() const
{
    return dwarf.module();
}

namespace {

// A DIE that takes nothing from another lies in a function only below a function, a block or a class: most classes
// are at the top of the unit or in a namespace. The tags of classes and enumerations are all below 64, and one look
// at a table passes over the many other DIEs.
inline bool may_be_local_type(const die_record* die)
{
    static constexpr std::array<bool, 64> type_tags = [] {
        std::array<bool, 64> table{};
        for (const std::uint32_t tag : {DW_TAG_class_type, DW_TAG_structure_type, DW_TAG_union_type,
                                        DW_TAG_interface_type, DW_TAG_enumeration_type})
            table[tag] = true;
        return table;
    }();
    if (die->tag >= type_tags.size() || !type_tags[die->tag])
        return false;
    const die_record* parent = die->parent;
    return die->attribute_names.may_have_link() ||
           (parent &&
            (parent->tag == DW_TAG_subprogram || parent->tag == DW_TAG_lexical_block || is_structure_tag(parent->tag)));
}

} // namespace

void dwarf_loaded_unit::set_dies(std::vector<die_record*> read, bool kept)
{
    // The reader reserves for the DIEs that a unit of its size typically has.
    dies = std::move(read);
    if (kept)
        dies.shrink_to_fit();
    // The classes that may lie in functions are noted on the way.
    const std::size_t count = dies.size();
    die_offsets = std::make_unique_for_overwrite<dwarf_offset[]>(count);
    maybe_local_types.clear();
    die_record* const* from = dies.data();
    dwarf_offset* offsets = die_offsets.get();
    for (std::size_t i = 0; i < count; ++i) {
        const die_record* die = from[i];
        offsets[i] = die->offset;
        if (may_be_local_type(die))
            maybe_local_types.push_back(die);
    }
}

die_record* dwarf_loaded_unit::find_die(dwarf_offset offset) const
{
    const std::span<const dwarf_offset> known = offsets();
    const auto found = std::ranges::lower_bound(known, offset);
    if (found != known.end() && *found == offset) [[likely]]
        return dies[static_cast<std::size_t>(found - known.begin())];
    return more_dies ? more_dies->read_die(offset) : nullptr;
}

void dwarf_loaded_unit::insert_dies(std::span<die_record* const> read)
{
    if (read.empty())
        return;
    const std::span<const dwarf_offset> before = offsets();
    const std::size_t at = std::ranges::lower_bound(before, read.front()->offset) - before.begin();
    auto merged = std::make_unique_for_overwrite<dwarf_offset[]>(before.size() + read.size());
    std::ranges::copy(before.first(at), merged.get());
    std::ranges::transform(read, merged.get() + at, &die_record::offset);
    std::ranges::copy(before.subspan(at), merged.get() + at + read.size());
    dies.insert(dies.begin() + static_cast<std::ptrdiff_t>(at), read.begin(), read.end());
    die_offsets = std::move(merged);
    std::ranges::copy_if(read, std::back_inserter(maybe_local_types), may_be_local_type);
}

die_record* dwarf_loaded_unit::find_loaded_die(dwarf_offset offset) const
{
    const std::span<const dwarf_offset> known = offsets();
    const auto found = std::ranges::lower_bound(known, offset);
    return found != known.end() && *found == offset ? dies[static_cast<std::size_t>(found - known.begin())] : nullptr;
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
