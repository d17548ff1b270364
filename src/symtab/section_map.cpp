// From an address to its section, through a sorted map that is rebuilt after object files come, go or move.
#include "symtab/objfile.h"

#include "cli/complaints.h"
#include "common/number_format.h"
#include "ruk/file.h"
#include "ruk/section.h"
#include "run/program_space.h"
#include "symtab/overlay.h"
#include "symtab/space_symbols.h"

#include <algorithm>

namespace kiv {

namespace {

using section_list = std::vector<objfile_section*>;

bool belongs_in_map(const objfile_section& section)
{
    // Overlays share their addresses, and thread-local sections have none.
    if (section_is_overlay(&section) && !(section.objfile->oruk->flags & FILE_IN_MEMORY))
        return false;
    return !section.the_ruk_section->has(ruk_section::THREAD_LOCAL);
}

// A separate debug file repeats its parent's sections, and comes just before it; the parent's are kept.
section_list filter_debuginfo_sections(const section_list& sorted)
{
    section_list kept;
    for (objfile_section* section : sorted) {
        while (!kept.empty() && kept.back()->address() == section->address() &&
               kept.back()->objfile->separate_debug_objfile_backlink == section->objfile)
            kept.pop_back();
        kept.push_back(section);
    }
    return kept;
}

void complain_of_overlap(const objfile_section& kept, const objfile_section& dropped)
{
    auto address = [&](core_addr at) { return format_target_address(kept.objfile->arch, at); };
    complaint("unexpected overlap between:\n (A) section `%s' from `%s' [%s, %s)\n"
              " (B) section `%s' from `%s' [%s, %s).\nWill ignore section B",
              kept.name(), kept.objfile->name, address(kept.address()), address(kept.end_address()), dropped.name(),
              dropped.objfile->name, address(dropped.address()), address(dropped.end_address()));
}

section_list filter_overlapping_sections(const section_list& sorted)
{
    section_list kept;
    for (objfile_section* section : sorted)
        if (!kept.empty() && kept.back()->contains(section->address()))
            complain_of_overlap(*kept.back(), *section);
        else
            kept.push_back(section);
    return kept;
}

const section_list& current_section_map()
{
    space_symbols& space = symbols_of_space(current_program_space);
    bool omit_overlays = overlay_debugging != overlay_off;
    if (!space.section_map_stale && space.section_map_omits_overlays == omit_overlays)
        return space.section_map;

    section_list all;
    for (objfile* file : space.search_order)
        for (objfile_section& section : file->sections)
            if (belongs_in_map(section))
                all.push_back(&section);
    std::ranges::stable_sort(all, {}, &objfile_section::address);

    space.section_map = filter_overlapping_sections(filter_debuginfo_sections(all));
    space.section_map_stale = false;
    space.section_map_omits_overlays = omit_overlays;
    return space.section_map;
}

} // namespace

core_addr objfile_section::offset() const
{
    return objfile->section_offset(the_ruk_section->index);
}

core_addr objfile_section::address() const
{
    return the_ruk_section->vma + offset();
}

core_addr objfile_section::end_address() const
{
    return address() + the_ruk_section->size;
}

std::uint64_t objfile_section::wide_end_address() const
{
    return std::uint64_t{address()} + the_ruk_section->size;
}

bool objfile_section::contains(core_addr pc) const
{
    return pc - address() < the_ruk_section->size;
}

const char* objfile_section::name() const
{
    return the_ruk_section->name;
}

void objfiles_changed()
{
    symbols_of_space(current_program_space).section_map_stale = true;
}

objfile_section* find_pc_section(core_addr pc)
{
    if (objfile_section* overlay = find_pc_mapped_section(pc))
        return overlay;

    const section_list& map = current_section_map();
    auto above = std::ranges::upper_bound(map, pc, {}, &objfile_section::address);
    return above != map.begin() && above[-1]->contains(pc) ? above[-1] : nullptr;
}

bool in_plt_section(core_addr pc)
{
    const objfile_section* section = find_pc_section(pc);
    return section && section->name() == std::string_view(".plt");
}

} // namespace kiv
