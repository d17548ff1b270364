// Finding and opening split files, and listing the units in them.
#include "dwarf/split_file.h"

#include "common/errors.h"
#include "common/number_format.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "dwarf/diagnostics.h"
#include "dwarf/die.h"
#include "dwarf/per_objfile.h"
#include "dwarf/settings.h"
#include "dwarf/type_units.h"
#include "dwarf/unit_reader.h"
#include "ruk/file.h"
#include "ruk/format.h"
#include "ruk/section.h"
#include "symtab/source_path.h"
#include "target/core_file.h"
#include "ui/output.h"
#include "utility/file_name.h"
#include "utility/text.h"

#include <fcntl.h>

namespace kiv {
namespace {

// Opens the split file that a skeleton unit names, finds its sections and indexes its units by
// 64-bit key. lookup_dwo_file drives the work: it looks among the files already open, searches the
// disk, matches sections, then lists compilation units and type units, which needs the section
// records to be filled in. Each listed unit points back at its file's entry in the per-objfile
// map, so that entry must not move while its units are in use. An exception during the listing
// removes the entry again.
constexpr std::pair<dwarf2_section_names, dwarf2_section_info dwo_file::*> split_sections[] = {
    {{".debug_abbrev.dwo", ".zdebug_abbrev.dwo"}, &dwo_file::abbrev},
    {{".debug_info.dwo", ".zdebug_info.dwo"}, &dwo_file::info},
    {{".debug_line.dwo", ".zdebug_line.dwo"}, &dwo_file::line},
    {{".debug_loc.dwo", ".zdebug_loc.dwo"}, &dwo_file::loc},
    {{".debug_macinfo.dwo", ".zdebug_macinfo.dwo"}, &dwo_file::macinfo},
    {{".debug_macro.dwo", ".zdebug_macro.dwo"}, &dwo_file::macro},
    {{".debug_str.dwo", ".zdebug_str.dwo"}, &dwo_file::str},
    {{".debug_str_offsets.dwo", ".zdebug_str_offsets.dwo"}, &dwo_file::str_offsets},
};
// Kept out of the table because a file may have several such sections, and a table row can fill
// only a single member.
constexpr dwarf2_section_names split_types_section{".debug_types.dwo", ".zdebug_types.dwo"};

// Null means either that the search found nothing or that what it found could not be opened as an
// object file. Callers treat both alike and go on to the next candidate.
ruk_file_ptr try_open_dwo_file(std::string_view name)
{
    found_file found = openp(debug_file_directory, OPEN_TRY_CWD_FIRST, name, O_RDONLY);
    if (!found)
        return nullptr;
    // release() gives up the descriptor that the search opened, so that it passes to the new file
    // and is not closed by `found`.
    ruk_file_ptr file = ruk_fopen(found.full_name, text_or_empty(zelktarget), "rb", found.release());
    if (!file)
        return nullptr;
    file->cacheable = true; // a large program has more split files than we may have descriptors
    return ruk_check_format(file.get(), ruk_format::object) ? std::move(file) : nullptr;
}

// An absolute name is tried as it stands, with no fallback. For "a.dwo" and the directory
// "/build", "/build/a.dwo" comes first and then plain "a.dwo".
ruk_file_ptr open_dwo_file(const std::string& name, const char* comp_dir)
{
    if (is_absolute_path(name))
        return try_open_dwo_file(name);
    if (comp_dir)
        if (ruk_file_ptr file = try_open_dwo_file(comp_dir + ('/' + name)))
            return file;
    // Without a debug directory the bare name is not tried at all, not even in the current
    // directory.
    return debug_file_directory.empty() ? nullptr : try_open_dwo_file(name);
}

// Only records where the sections are; their contents are read later. Sections with other names
// are passed over.
void locate_sections(dwo_file& file)
{
    for (ruk_section* section : file.open_file->sections) {
        for (const auto& [names, slot] : split_sections)
            if (section_is_named(section, names))
                (file.*slot).section = section;
        // Units keep pointers to these records, and a deque leaves its elements in place when it
        // grows at the end.
        if (section_is_named(section, split_types_section))
            file.types.push_back({.section = section});
    }
}

void add_comp_unit(dwo_file& file, const std::string& name, dwarf_offset offset, const die_record* top)
{
    // The id is the key by which a skeleton finds its unit. A unit without one is therefore an
    // error and not a complaint, and the exception makes lookup_dwo_file drop the whole file.
    const attribute* id = die_own_attribute(top, DW_AT_GNU_dwo_id);
    if (!id)
        throw_formatted_error("Dwarf Error: debug entry at offset 0x%x is missing its dwo_id [in module %s]", offset,
                              name);

    const std::string id_text = hex_fixed_width(id->number(), 8);
    // try_emplace leaves an existing entry alone, so the first unit with an id keeps it and the
    // complaint can quote that unit's offset.
    const auto [entry, is_new] = file.comp_units.try_emplace(id->number(), dwo_unit{&file, &file.info, offset});
    if (!is_new)
        complaint("debug entry at offset 0x%x is duplicate to the entry at offset 0x%x, dwo_id 0x%s [in module %s]",
                  offset, entry->second.offset, id_text, name);
    if (dwarf2_read_debug)
        log_printf("  offset 0x%x, dwo_id 0x%s\n", offset, id_text);
}

void list_comp_units(dwarf2_per_objfile& dwarf, dwo_file& file, const std::string& name)
{
    const std::size_t size = dwarf.read(file.info).size();
    if (size != 0 && dwarf2_read_debug)
        log_printf("Reading .debug_info.dwo for %s:\n", name);

    // Nothing here sets unit.length: the step to the next unit relies on the reader having filled
    // it in. Lengths of 0x40 and 0x30 give units at 0 and 0x40, and the loop ends at 0x70.
    for (dwarf2_per_cu unit{.owner = &dwarf, .section = &file.info}; unit.offset < size; unit.offset += unit.length)
        init_cutu_and_read_dies_no_follow(unit, &file, [&](die_reader_state&, die_record* top, bool) {
            add_comp_unit(file, name, unit.offset, top);
        });
}

void list_type_units(dwarf2_per_objfile& dwarf, dwo_file& file)
{
    // Plain assignment, so of two headers with one signature the later wins, unlike in
    // add_comp_unit.
    for (const auto& [section, header] : read_type_unit_headers(dwarf, &file))
        file.type_units[header.signature] = {&file, section, header.offset};
}

} // namespace

dwo_file* lookup_dwo_file(dwarf2_per_objfile& dwarf, const std::string& name, const char* comp_dir)
{
    if (const auto known = dwarf.split_files.find(name); known != dwarf.split_files.end())
        return &known->second;

    if (dwarf2_read_debug)
        log_printf("Reading DWO file %s:\n", name);
    ruk_file_ptr open_file = open_dwo_file(name, comp_dir);
    if (!open_file)
        return nullptr;

    // The entry is made before it is filled because the units listed below store its address. The
    // key is the name as given, not the path where the file was found.
    dwo_file& file = dwarf.split_files[name];
    // Runs if a step below throws. The cached abbreviations go first, so that they do not outlive
    // the file.
    scope_exit forget([&] {
        dwarf.last_abbreviations.reset();
        dwarf.split_files.erase(name);
    });
    file.open_file = std::move(open_file);
    locate_sections(file);
    list_comp_units(dwarf, file, name);
    list_type_units(dwarf, file);
    // All units are listed, so the entry may stay.
    forget.release();
    return &file;
}

} // namespace kiv
