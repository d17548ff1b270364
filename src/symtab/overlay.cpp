// Which overlays are mapped, conversion between their two addresses, and the "overlay" commands.
#include "symtab/overlay.h"

#include "arch/kivarch.h"
#include "breakpoint/internal.h"
#include "cli/help.h"
#include "common/number_format.h"
#include "common/options.h"
#include "ruk/section.h"
#include "symtab/objfile.h"
#include "target/memory.h"
#include "ui/output.h"

#include <algorithm>
#include <utility>

namespace kiv {

overlay_mode overlay_debugging = overlay_off;
bool overlay_cache_invalid = false;

namespace {

constexpr int mapping_unknown = -1;

// The first section of the program space that is accepted, or null.
objfile_section* find_section(function_ref<bool(objfile_section&)> accept)
{
    for (objfile* file : current_objfiles())
        for (objfile_section& section : file->sections)
            if (accept(section))
                return &section;
    return nullptr;
}

void for_each_overlay(function_ref<void(objfile_section&)> visit)
{
    for (objfile* file : current_objfiles())
        for (objfile_section& section : file->sections)
            if (section_is_overlay(&section))
                visit(section);
}

core_addr distance_to_load_address(const objfile_section* section)
{
    return section->the_ruk_section->lma - section->the_ruk_section->vma;
}

// The program's own table

struct overlay_table_entry {
    core_addr vma, lma;
    bool mapped;

    bool describes(const objfile_section& section) const
    {
        return vma == section.the_ruk_section->vma && lma == section.the_ruk_section->lma;
    }
};

struct overlay_table {
    core_addr address = 0;
    std::vector<overlay_table_entry> entries;
};

std::optional<overlay_table> cached_table;

const minimal_symbol* find_table_symbol(std::string_view name, std::string_view kind)
{
    const minimal_symbol* sym = lookup_minimal_symbol(name);
    if (!sym)
        throw_formatted_error("Error reading inferior's overlay table: couldn't find `%s' %s\n"
                              "in inferior.  Use `overlay manual' mode.",
                              name, kind);
    return sym;
}

// An entry is four longs: run address, size, load address, and whether the overlay is mapped.
overlay_table_entry read_table_entry(const minimal_symbol* table, std::size_t index)
{
    kivarch* arch = msymbol_objfile(table)->arch;
    int word_size = kivarch_long_bit(arch) / 8;
    auto word = [&](std::size_t number) {
        auto address = static_cast<core_addr>(table->address + (4 * index + number) * word_size);
        return static_cast<core_addr>(read_memory_unsigned_integer(address, word_size, kivarch_byte_order(arch)));
    };
    return {.vma = word(0), .lma = word(2), .mapped = word(3) != 0};
}

// Reads only the section's entry, if the table is still as it was.
bool update_from_cached_table(objfile_section& section)
{
    const minimal_symbol* table = find_table_symbol("_ovly_table", "array");
    std::vector<overlay_table_entry>& entries = cached_table->entries;
    auto entry = std::ranges::find_if(entries, [&](const auto& candidate) { return candidate.describes(section); });
    if (table->address != cached_table->address || entry == entries.end())
        return false;
    *entry = read_table_entry(table, entry - entries.begin());
    if (entry->describes(section))
        section.ovly_mapped = entry->mapped;
    return entry->describes(section);
}

overlay_table read_overlay_table()
{
    const minimal_symbol* count_symbol = find_table_symbol("_novlys", "variable");
    const minimal_symbol* table_symbol = find_table_symbol("_ovly_table", "array");
    byte_order order = kivarch_byte_order(msymbol_objfile(table_symbol)->arch);
    longest count = read_memory_integer(count_symbol->address, 4, order);

    overlay_table table{table_symbol->address, {}};
    for (longest i = 0; i < count; ++i) {
        check_quit();
        table.entries.push_back(read_table_entry(table_symbol, i));
    }
    return table;
}

// Commands

command_list overlaylist;

objfile_section& section_argument(std::string_view name, bool must_be_overlay)
{
    if (overlay_debugging == overlay_off)
        throw_formatted_error("Overlay debugging not enabled.  Use either the 'overlay auto' or\n"
                              "the 'overlay manual' command.");
    if (name.empty())
        throw_formatted_error("Argument required: name of an overlay section");
    objfile_section* section = find_section([&](objfile_section& candidate) {
        return candidate.name() == name && (!must_be_overlay || section_is_overlay(&candidate));
    });
    if (!section)
        throw_formatted_error("No overlay section called %s", name);
    return *section;
}

void map_overlay_command(std::string_view args, bool)
{
    objfile_section& mapped = section_argument(args, true);
    mapped.ovly_mapped = 1;
    note_symbol_state_change();
    for_each_overlay([&](objfile_section& other) {
        bool overlaps = mapped.contains(other.address()) || other.contains(mapped.address());
        if (&other == &mapped || other.ovly_mapped == 0 || !overlaps)
            return;
        if (info_verbose)
            unfiltered_printf("Note: section %s unmapped by overlap\n", other.name());
        other.ovly_mapped = 0;
    });
}

void unmap_overlay_command(std::string_view args, bool)
{
    objfile_section& section = section_argument(args, false);
    if (section.ovly_mapped == 0)
        throw_formatted_error("Section %s is not mapped", args);
    section.ovly_mapped = 0;
    note_symbol_state_change();
}

void list_overlays_command(std::string_view, bool)
{
    bool any = false;
    for_each_overlay([&](objfile_section& section) {
        if (!section_is_mapped(&section))
            return;
        const ruk_section& stored = *section.the_ruk_section;
        auto range = [&](core_addr start) {
            return format_target_address(section.objfile->arch, start) + " - " +
                   format_target_address(section.objfile->arch, start + stored.size);
        };
        filtered_printf("Section %s, loaded at %s, mapped at %s\n", stored.name, range(stored.lma), range(stored.vma));
        any = true;
    });
    if (!any)
        filtered_printf("No sections are mapped.\n");
}

void set_overlay_mode(overlay_mode mode, std::string_view announcement)
{
    overlay_debugging = mode;
    note_symbol_state_change();
    if (mode == overlay_auto)
        overlay_events_on();
    else
        overlay_events_off();
    if (info_verbose)
        unfiltered_printf("%s\n", announcement);
}

void overlay_manual_command(std::string_view, bool)
{
    set_overlay_mode(overlay_manual, "Overlay debugging enabled.");
}

void overlay_off_command(std::string_view, bool)
{
    set_overlay_mode(overlay_off, "Overlay debugging disabled.");
}

void overlay_auto_command(std::string_view, bool)
{
    set_overlay_mode(overlay_auto, "Automatic overlay debugging enabled.");
}

void overlay_load_command(std::string_view, bool)
{
    kivarch* arch = get_current_arch();
    if (!kivarch_overlay_update_p(arch))
        throw_formatted_error("This target does not know how to read its overlay state.");
    kivarch_overlay_update(arch, nullptr);
}

void overlay_command(std::string_view, bool)
{
    unfiltered_printf("\"overlay\" must be followed by the name of an overlay command.\n");
    help_list(overlaylist, "overlay ", command_class::none, *std_out_stream);
}

} // namespace

bool section_is_overlay(const objfile_section* section)
{
    return overlay_debugging != overlay_off && section && section->the_ruk_section->lma != 0 &&
           distance_to_load_address(section) != 0;
}

bool section_is_mapped(objfile_section* section)
{
    if (!section_is_overlay(section))
        return false;
    if (kivarch* arch = section->objfile->arch; overlay_debugging == overlay_auto && kivarch_overlay_update_p(arch)) {
        if (std::exchange(overlay_cache_invalid, false))
            for_each_overlay([](objfile_section& stale) { stale.ovly_mapped = mapping_unknown; });
        if (section->ovly_mapped == mapping_unknown)
            kivarch_overlay_update(arch, section);
    }
    return section->ovly_mapped == 1;
}

bool pc_in_mapped_range(core_addr pc, const objfile_section* section)
{
    return section_is_overlay(section) && section->contains(pc);
}

bool pc_in_unmapped_range(core_addr pc, const objfile_section* section)
{
    return section_is_overlay(section) && section->contains(pc - distance_to_load_address(section));
}

core_addr overlay_mapped_address(core_addr pc, const objfile_section* section)
{
    return pc_in_unmapped_range(pc, section) ? pc - distance_to_load_address(section) : pc;
}

core_addr overlay_unmapped_address(core_addr pc, const objfile_section* section)
{
    return pc_in_mapped_range(pc, section) ? pc + distance_to_load_address(section) : pc;
}

core_addr overlay_address_if_unmapped(core_addr address, objfile_section* section)
{
    return section_is_mapped(section) ? address : overlay_unmapped_address(address, section);
}

objfile_section* find_pc_mapped_section(core_addr pc)
{
    if (overlay_debugging == overlay_off)
        return nullptr;
    return find_section(
        [&](objfile_section& section) { return pc_in_mapped_range(pc, &section) && section_is_mapped(&section); });
}

objfile_section* find_pc_overlay(core_addr pc)
{
    objfile_section* best = find_pc_mapped_section(pc);
    if (!best && overlay_debugging != overlay_off)
        for_each_overlay([&](objfile_section& section) {
            if (pc_in_mapped_range(pc, &section) || pc_in_unmapped_range(pc, &section))
                best = &section;
        });
    return best;
}

void simple_overlay_update(objfile_section* section)
{
    if (section && cached_table && update_from_cached_table(*section))
        return;
    cached_table.reset();
    cached_table = read_overlay_table();
    for_each_overlay([](objfile_section& overlay) {
        const auto& entries = cached_table->entries;
        auto entry = std::ranges::find_if(entries, [&](const auto& candidate) { return candidate.describes(overlay); });
        if (entry != entries.end())
            overlay.ovly_mapped = entry->mapped;
    });
}

void _initialize_overlay()
{
    add_prefix_cmd("overlay", command_class::support, overlay_command, "Commands for debugging overlays.", overlaylist,
                   "overlay ", false, cmdlist);
    add_top_alias("ovly", "overlay", command_class::aliases, true);
    add_top_alias("ov", "overlay", command_class::aliases, true);

    auto add = [](std::string_view name, command_handler handler, std::string_view doc) {
        add_cmd(name, command_class::support, handler, doc, overlaylist);
    };
    add("map-overlay", map_overlay_command, "Assert that an overlay section is mapped.");
    add("unmap-overlay", unmap_overlay_command, "Assert that an overlay section is unmapped.");
    add("list-overlays", list_overlays_command, "List mappings of overlay sections.");
    add("manual", overlay_manual_command, "Enable overlay debugging.");
    add("off", overlay_off_command, "Disable overlay debugging.");
    add("auto", overlay_auto_command, "Enable automatic overlay debugging.");
    add("load-target", overlay_load_command, "Read the overlay mapping state from the target.");
}

} // namespace kiv
