// Finding an object file's DWARF sections and its compilation units.
#include "dwarf/per_objfile.h"

#include "common/errors.h"
#include "dwarf/names.h"
#include "ruk/file.h"
#include "ruk/mapping.h"
#include "ruk/section.h"
#include "symtab/objfile.h"
#include "utility/process.h"

#include <algorithm>

namespace kiv {
namespace {

const data_key<objfile, dwarf2_per_objfile> dwarf_key;

constexpr dwarf2_debug_sections elf_section_names{
    .info = {".debug_info", ".zdebug_info"},
    .abbrev = {".debug_abbrev", ".zdebug_abbrev"},
    .line = {".debug_line", ".zdebug_line"},
    .loc = {".debug_loc", ".zdebug_loc"},
    .macinfo = {".debug_macinfo", ".zdebug_macinfo"},
    .macro = {".debug_macro", ".zdebug_macro"},
    .str = {".debug_str", ".zdebug_str"},
    .ranges = {".debug_ranges", ".zdebug_ranges"},
    .types = {".debug_types", ".zdebug_types"},
    .addr = {".debug_addr", ".zdebug_addr"},
    .frame = {".debug_frame", ".zdebug_frame"},
    .eh_frame = {".eh_frame", nullptr},
    .index = {".kiv_index", ".zkiv_index"},
};

void locate_section(dwarf2_per_objfile& dwarf, ruk_section* section, const dwarf2_debug_sections& names)
{
    const std::pair<const dwarf2_section_names&, dwarf2_section_info&> slots[] = {
        {names.info, dwarf.info},         {names.abbrev, dwarf.abbrev},   {names.line, dwarf.line},
        {names.loc, dwarf.loc},           {names.macinfo, dwarf.macinfo}, {names.macro, dwarf.macro},
        {names.str, dwarf.str},           {names.addr, dwarf.addr},       {names.frame, dwarf.frame},
        {names.eh_frame, dwarf.eh_frame}, {names.ranges, dwarf.ranges},   {names.index, dwarf.index},
    };
    // An unlinked object may hold several sections of one name: the unit's own, and pieces in groups that objects
    // share, which only the unit's own data leads to.
    for (const auto& [slot_names, slot] : slots)
        if (section_is_named(section, slot_names)) {
            if (!slot.section || !ruk_is_in_group(section) || ruk_is_in_group(slot.section))
                slot.section = section;
            return;
        }
    if (section_is_named(section, names.types))
        dwarf.types.push_back({.section = section});
}

dwarf2_per_objfile& make_per_objfile(objfile* file, const dwarf2_debug_sections& names)
{
    dwarf2_per_objfile& dwarf = dwarf_key.emplace(file, file);
    for (ruk_section* section : file->oruk->sections) {
        if (!section->has(ruk_section::HAS_CONTENTS))
            continue;
        locate_section(dwarf, section, names);
        if (section->has(ruk_section::LOAD) && section->vma == 0)
            dwarf.has_section_at_zero = true;
    }

    // The program's sections have no contents in a separate debug file, so only the program can tell.
    if (const objfile* program = file->separate_debug_objfile_backlink)
        if (const dwarf2_per_objfile* of_program = dwarf_key.get(program))
            dwarf.has_section_at_zero = of_program->has_section_at_zero;
    return dwarf;
}

} // namespace

bool dwarf2_has_info(objfile* file, const dwarf2_debug_sections* names)
{
    const dwarf2_per_objfile* dwarf = dwarf_key.get(file);
    if (!dwarf)
        dwarf = &make_per_objfile(file, names ? *names : elf_section_names);
    return dwarf->info.section && dwarf->abbrev.section;
}

void dwarf2_free_objfile(objfile* file)
{
    dwarf_key.clear(file);
}

dwarf2_per_objfile* find_dwarf2_per_objfile(const objfile* file)
{
    return dwarf_key.get(file);
}

dwarf2_per_objfile& dw2_setup(const objfile* file)
{
    dwarf2_per_objfile* dwarf = dwarf_key.get(file);
    KIV_ASSERT(dwarf);
    return *dwarf;
}

const std::string& dwarf2_per_objfile::module() const
{
    return file->name;
}

core_addr dwarf2_per_objfile::text_offset() const
{
    return file->text_offset();
}

obstack& dwarf2_per_objfile::pool() const
{
    return file->objfile_obstack;
}

void make_comp_unit_records(dwarf2_per_objfile& dwarf)
{
    dwarf.read(dwarf.info);
    for (byte_cursor in = dwarf.info.cursor(); !in.at_end();) {
        const auto offset = static_cast<dwarf_offset>(in.offset());
        in.skip(read_initial_length(in).length); // a length that is too great is refused when the unit is read
        dwarf.all_comp_units.push_back({.owner = &dwarf,
                                        .section = &dwarf.info,
                                        .offset = offset,
                                        .length = static_cast<dwarf_offset>(in.offset() - offset)});
    }
}

namespace {

void release_read_pages(dwarf2_per_objfile& dwarf)
{
    if (dwarf.file->oruk)
        ruk_release_mapped_pages(dwarf.file->oruk.get());
    advise_heap_large_pages();
    dwarf.scanned_since_release = 0;
    dwarf.dies_since_release = 0;
    dwarf.file_bytes_at_release = resident_file_bytes().value_or(0);
}

} // namespace

void release_pages_behind(dwarf2_per_objfile& dwarf, const dwarf2_per_cu& unit)
{
    constexpr std::uint64_t release_every = 2 << 20;
    forget_scanned_physnames(dwarf);
    // The unit's own bytes are read once, in order: they go back at once, where the strings that the units share wait
    // for the next time.
    release_unit_pages(unit);
    dwarf.scanned_since_release += unit.length;
    if (dwarf.scanned_since_release >= release_every)
        release_read_pages(dwarf);
}

void release_unit_pages(const dwarf2_per_cu& unit)
{
    if (const std::span<const byte> bytes = unit.section ? unit.section->buffer : std::span<const byte>();
        unit.offset < bytes.size())
        ruk_mapping::release_pages_within(bytes.data() + unit.offset,
                                          bytes.data() + std::min<std::size_t>(bytes.size(), unit.offset + unit.length));
}

void release_all_read_pages(dwarf2_per_objfile& dwarf)
{
    release_read_pages(dwarf);
}

void release_pages_if_many_read(dwarf2_per_objfile& dwarf)
{
    // Reading a unit whole, and expanding it, go back and forth over its DIEs and its abbreviations, which come in
    // again at once when they are given back. But the strings of a unit that many units linked before it share with
    // them lie spread over the whole string section, and a few thousand of its DIEs bring in many MiB of it, mostly
    // for once. What came in since the last time is given back once it outgrows what bringing it in again costs: a
    // listing that expands hundreds of units spends a third more of its time in the host at half of this.
    constexpr std::int64_t bytes_worth_releasing = 32 << 20;
    dwarf.dies_since_release = 0;
    const std::optional<std::int64_t> resident = resident_file_bytes();
    if (!resident || *resident - dwarf.file_bytes_at_release >= bytes_worth_releasing)
        release_read_pages(dwarf);
}

dwarf2_per_cu& dwarf2_find_containing_comp_unit(dwarf2_per_objfile& dwarf, dwarf_offset offset)
{
    auto& units = dwarf.all_comp_units;
    const auto after = std::ranges::upper_bound(units, offset, {}, &dwarf2_per_cu::offset);
    if (after == units.begin())
        throw_formatted_error("Dwarf Error: could not find partial DIE containing offset 0x%lx [in module %s]", offset,
                              dwarf.module());
    dwarf2_per_cu& unit = after[-1];
    if (after == units.end() && offset - unit.offset >= unit.length)
        throw_formatted_error("invalid dwarf2 offset %u", offset);
    return unit;
}

} // namespace kiv
