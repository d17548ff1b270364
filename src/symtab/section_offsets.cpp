// Working out an object file's section offsets, its main sections and its segments.
#include "symtab/section_offsets.h"

#include "common/errors.h"
#include "ruk/file.h"
#include "ruk/section.h"
#include "symtab/objfile.h"
#include "symtab/symbol_file.h"
#include "target/section_table.h"

#include <algorithm>
#include <deque>
#include <map>
#include <utility>

namespace kiv {

namespace {

bool occupies_memory(const ruk_section* section)
{
    return section->flags & (ruk_section::ALLOC | ruk_section::LOAD);
}

bool is_linked(const ruk_file* file)
{
    return file->flags & (FILE_EXEC_P | FILE_DYNAMIC);
}

// Prelinking splits the bss in two, and the debug file knows only the whole.
std::string_view name_before_prelinking(std::string_view name)
{
    return name == ".dynbss" ? ".bss" : name == ".sdynbss" ? ".sbss" : name;
}

bool is_made_by_prelinking(const section_address& entry, const section_address* previous)
{
    if (entry.name == ".gnu.liblist" || entry.name == ".gnu.conflict")
        return true;
    return previous && previous->sect_index != -1 && previous->name != entry.name &&
           name_before_prelinking(previous->name) == entry.name;
}

// An unlinked object has all its sections at 0. Lays out, in order, those that were given no address.
void place_sections(const ruk_file* file, std::vector<core_addr>& offsets)
{
    std::vector<const ruk_section*> fixed;
    for (const ruk_section* section : file->sections)
        if (section->has(ruk_section::ALLOC) && offsets[section->index] != 0)
            fixed.push_back(section);
    std::ranges::stable_sort(fixed, {}, [&](const ruk_section* section) { return offsets[section->index]; });

    ulongest lowest_free = 0;
    for (const ruk_section* section : file->sections) {
        if (!section->has(ruk_section::ALLOC) || offsets[section->index] != 0)
            continue;
        ulongest slack = (ulongest{1} << std::min(section->alignment_power, 31u)) - 1;
        auto aligned = [&](ulongest address) { return (address + slack) & ~slack; };
        ulongest start = aligned(lowest_free);
        for (const ruk_section* other : fixed) {
            ulongest other_start = offsets[other->index];
            if (start + section->size > other_start && start < other_start + other->size)
                start = aligned(other_start + other->size);
        }
        offsets[section->index] = static_cast<core_addr>(start);
        lowest_free = start + section->size;
    }
}

// The debug information of an unlinked object is relocated against its sections' addresses, so they become the offsets.
void turn_offsets_into_addresses(objfile* file)
{
    for (ruk_section* section : file->oruk->sections) {
        if (!section->has(ruk_section::ALLOC))
            continue;
        ruk_set_section_vma(section, std::exchange(file->section_offsets[section->index], 0));
        section_table_set_address(file->oruk->filename, section->index, section->vma);
    }
    objfiles_changed();
}

// In the usual file the first segment is the code with its constants, and the second the data.
void guess_indices_from_segments(objfile* file)
{
    std::optional<file_segment_table> table = get_file_segment_table(file->oruk.get());
    if (!table || table->segments.size() > 2)
        return;
    auto fill = [&](int& index, int segment) {
        auto first = std::ranges::find(table->segment_info, segment);
        if (index == -1 && first != table->segment_info.end())
            index = static_cast<int>(first - table->segment_info.begin());
    };
    fill(file->sect_index_text, 1);
    fill(file->sect_index_rodata, 1);
    fill(file->sect_index_data, 2);
    fill(file->sect_index_bss, 2);
}

} // namespace

section_addr_info build_section_addr_info_from_ruk(ruk_file* file)
{
    section_addr_info addresses;
    for (const ruk_section* section : file->sections)
        if (occupies_memory(section))
            addresses.push_back({section->vma, section->name, section->index});
    return addresses;
}

section_addr_info build_section_addr_info_from_section_table(std::span<const section_table_entry> table)
{
    section_addr_info addresses;
    for (const section_table_entry& entry : table)
        if (occupies_memory(entry.section))
            addresses.push_back({entry.addr, entry.section->name, entry.section->index});
    return addresses;
}

section_addr_info build_section_addr_info_from_objfile(const objfile* file)
{
    section_addr_info addresses = build_section_addr_info_from_ruk(file->oruk.get());
    for (section_address& entry : addresses)
        entry.addr += file->section_offset(entry.sect_index);
    return addresses;
}

void addr_info_make_relative(section_addr_info& addresses, ruk_file* file)
{
    // Names need not be unique: the n-th entry of a name is the file's n-th section of that name.
    std::map<std::string_view, std::deque<const ruk_section*>> unmatched;
    for (const ruk_section* section : file->sections)
        if (occupies_memory(section))
            unmatched[name_before_prelinking(section->name)].push_back(section);
    if (unmatched.empty())
        report_warning("no loadable sections found in added symbol-file %s", file->filename);

    core_addr running_offset = 0;
    const section_address* previous = nullptr;
    for (section_address& entry : addresses) {
        auto& candidates = unmatched[name_before_prelinking(entry.name)];
        if (candidates.empty()) {
            if (!is_made_by_prelinking(entry, previous))
                report_warning("section %s not found in %s", entry.name, file->filename);
            entry.addr = 0;
            entry.sect_index = -1;
        } else {
            if (entry.addr != 0)
                running_offset = entry.addr - candidates.front()->vma;
            entry.addr = running_offset;
            entry.sect_index = candidates.front()->index;
            candidates.pop_front();
        }
        previous = &entry;
    }
}

std::vector<core_addr> relative_addr_info_to_section_offsets(const section_addr_info& offsets,
                                                             std::size_t section_count)
{
    std::vector<core_addr> by_index(section_count);
    for (const section_address& entry : offsets)
        if (static_cast<std::size_t>(entry.sect_index) < section_count)
            by_index[entry.sect_index] = entry.addr;
    return by_index;
}

void default_symfile_offsets(objfile* file, const section_addr_info& offsets)
{
    const ruk_file* open_file = file->oruk.get();
    file->section_offsets = relative_addr_info_to_section_offsets(offsets, open_file->section_count());
    objfiles_changed();

    auto is_at_zero = [](const ruk_section* section) { return section->vma == 0; };
    if (!is_linked(open_file) && std::ranges::all_of(open_file->sections, is_at_zero)) {
        place_sections(open_file, file->section_offsets);
        turn_offsets_into_addresses(file);
    }
    init_objfile_sect_indices(file);
}

void init_objfile_sect_indices(objfile* file)
{
    file->sect_index_text = get_section_index(file, ".text");
    file->sect_index_data = get_section_index(file, ".data");
    file->sect_index_bss = get_section_index(file, ".bss");
    file->sect_index_rodata = get_section_index(file, ".rodata");
    guess_indices_from_segments(file);

    // While nothing is moved, any section's offset will do.
    if (std::ranges::all_of(file->section_offsets, [](core_addr offset) { return offset == 0; }))
        for (int* index :
             {&file->sect_index_text, &file->sect_index_data, &file->sect_index_bss, &file->sect_index_rodata})
            *index = std::max(*index, 0);
}

int get_section_index(const objfile* file, std::string_view name)
{
    const ruk_section* section = ruk_get_section_by_name(file->oruk.get(), name);
    return section ? section->index : -1;
}

std::optional<file_segment_table> default_symfile_segments(ruk_file* file)
{
    file_segment_table table;
    core_addr low = ~core_addr{0}, high = 0;
    for (const ruk_section* section : file->sections) {
        bool allocated = section->has(ruk_section::ALLOC);
        table.segment_info.push_back(allocated ? 1 : 0);
        if (allocated) {
            low = std::min(low, section->vma);
            high = std::max(high, section->vma + section->size);
        }
    }
    if (!is_linked(file) || std::ranges::count(table.segment_info, 1) == 0)
        return std::nullopt;
    table.segments.push_back({.base = low, .size = high - low});
    return table;
}

std::optional<file_segment_table> get_file_segment_table(ruk_file* file)
{
    const sym_fns* reader = find_sym_fns(file);
    return reader ? reader->sym_segment_map(file) : std::nullopt;
}

void symfile_map_offsets_to_segments(const file_segment_table& table, std::span<core_addr> offsets,
                                     std::span<const core_addr> bases)
{
    KIV_ASSERT(!bases.empty() && !table.segments.empty());
    for (std::size_t i = 0; i < table.segment_info.size(); ++i)
        if (std::size_t segment = std::min<std::size_t>(table.segment_info[i], bases.size()); segment != 0)
            offsets[i] = bases[segment - 1] - table.segments[segment - 1].base;
}

} // namespace kiv
