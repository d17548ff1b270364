// Searching the line tables, by address and by line.
#include "symtab/source_position.h"

#include "run/program_space.h"
#include "symtab/lazy_symbols.h"
#include "symtab/objfile.h"
#include "symtab/overlay.h"
#include "symtab/source_path.h"
#include "symtab/unit_order.h"
#include "symtab/unread_unit.h"
#include "utility/file_name.h"
#include "utility/function_ref.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

namespace kiv {

namespace {

bool has_symbol_in_section(const symtab* table, const objfile_section* section)
{
    for (symbol* sym : block_symbols(table->blockvector->global_block()))
        if (matching_obj_sections(fixup_symbol_section(sym, table->objfile)->obj_section, section))
            return true;
    return false;
}

// How much of a unit a lookup by address needs: all of it, or its lines alone.
enum class unit_depth { whole, lines };

// The files of a unit and the range of its global block, whether or not its blocks have been read.
struct unit_view {
    std::span<symtab*> symtabs;
    core_addr start = 0;
    core_addr end = 0;
};

unit_view view_of_unit(const symtab* primary)
{
    const blockvector* blocks = primary->blockvector.as_read();
    if (const unread_unit* unread = primary->blockvector.unread())
        return {blocks->symtabs, unread->start, unread->end};
    return {blocks->symtabs, blocks->global_block()->start, blocks->global_block()->end};
}

symtab* ask_reader(objfile* file, minimal_symbol* msymbol, core_addr pc, objfile_section* section, bool warn_if_readin,
                   unit_depth depth)
{
    const lazy_symbol_ops* lazy = file->lazy_symbols();
    return depth == unit_depth::lines ? lazy->find_pc_sect_line_symtab(file, msymbol, pc, section, warn_if_readin)
                                      : lazy->find_pc_sect_symtab(file, msymbol, pc, section, warn_if_readin);
}

// Asks an object file's reader for the unit at an address; nothing when it could not answer as it was asked to.
using reader_question = function_ref<std::optional<symtab*>(objfile*)>;

// Units can enclose one another, as when code from a header lies amid another file's; the smallest wins. Nothing when
// the reader of a file that it asks gives no answer.
std::optional<symtab*> find_expanded_symtab(core_addr pc, objfile_section* section, reader_question ask)
{
    symtab* best = nullptr;
    core_addr best_size = 0;
    for (objfile* file : current_objfiles()) {
        bool reader_knows_better = file->flags & objfile_reordered && file->sf;
        for (symtab* table : file->all_primary_symtabs()) {
            const unit_view unit = view_of_unit(table);
            core_addr size = unit.end - unit.start;
            if (pc - unit.start >= size || (best && size >= best_size))
                continue;
            // Where functions were reordered a range proves little, and the reader knows better.
            if (std::exchange(reader_knows_better, false)) {
                const std::optional<symtab*> exact = ask(file);
                if (!exact || *exact)
                    return exact;
            }
            if (section && !has_symbol_in_section(table, section))
                continue;
            best = table;
            best_size = size;
        }
    }
    return best;
}

symtab* expand_symtab_at(core_addr pc, objfile_section* section, minimal_symbol* msymbol, bool warn_if_readin,
                         unit_depth depth = unit_depth::whole)
{
    for (objfile* file : current_objfiles())
        if (file->lazy_symbols())
            if (symtab* table = ask_reader(file, msymbol, pc, section, warn_if_readin, depth))
                return table;
    return nullptr;
}

symtab* find_pc_sect_symtab_to(core_addr pc, objfile_section* section, unit_depth depth)
{
    minimal_symbol* msymbol = lookup_minimal_symbol_by_pc_section(pc, section);
    if (msymbol && msymbol->is_data())
        return nullptr;
    auto ask = [&](objfile* file) -> std::optional<symtab*> {
        return ask_reader(file, msymbol, pc, section, false, depth);
    };
    symtab* table = *find_expanded_symtab(pc, section, ask);
    return table ? table : expand_symtab_at(pc, section, msymbol, true, depth);
}

// A trampoline has no lines of its own; those of the function that it stands for are wanted.
std::optional<core_addr> function_behind_trampoline(core_addr pc)
{
    const minimal_symbol* trampoline = lookup_minimal_symbol_by_pc(pc);
    if (!trampoline || trampoline->kind != minsym_solib_trampoline)
        return std::nullopt;
    const minimal_symbol* function = lookup_minimal_symbol_text(trampoline->name);
    if (!function || function->address == trampoline->address)
        return std::nullopt;
    return function->address;
}

// The files of a unit interleave, so the nearest entry at or below `pc`, and the nearest above, may be in any of them.
void find_line_in_unit(const unit_view& unit, core_addr pc, sal_record& sal)
{
    const linetable_entry* best = nullptr;
    std::optional<core_addr> next_entry;
    for (symtab* table : unit.symtabs) {
        auto above = std::ranges::upper_bound(table->linetable, pc, {}, &linetable_entry::pc);
        if (above != table->linetable.end() && (!next_entry || above->pc < *next_entry))
            next_entry = above->pc;
        if (above == table->linetable.begin())
            continue;
        const linetable_entry& below = above[-1];
        if (below.line != 0 && (!best || below.pc > best->pc)) {
            best = &below;
            sal.symtab = table;
        }
    }
    if (!best)
        return;
    sal.line = best->line;
    sal.pc = best->pc;
    sal.end = next_entry.value_or(unit.end);
}

sal_record find_own_line(core_addr pc, objfile_section* section, bool not_current)
{
    sal_record sal{.pspace = current_program_space, .pc = pc};
    if (not_current)
        --pc;
    if (const symtab* table = find_pc_sect_line_symtab(pc, section)) {
        sal.pc = pc;
        sal.section = section;
        find_line_in_unit(view_of_unit(table), pc, sal);
    }
    return sal;
}

// A table may have a hundred thousand entries, and a lookup wants one line of it: the entries are put in order of
// line, and of place among those of one line, once for all lookups.
std::span<const std::uint32_t> linetable_by_line(symtab* table)
{
    const linetable& entries = table->linetable;
    if (table->linetable_by_line_of != entries.data() || table->linetable_by_line.size() != entries.size()) {
        std::vector<std::uint32_t> order(entries.size());
        std::iota(order.begin(), order.end(), 0);
        std::ranges::stable_sort(order, {}, [&](std::uint32_t place) { return entries[place].line; });
        table->linetable_by_line = table->objfile->objfile_obstack.copy_array(order);
        table->linetable_by_line_of = entries.data();
    }
    return table->linetable_by_line;
}

// The first entry of exactly that line, else the first of the nearest later line.
line_match find_line_item(symtab* table, int line)
{
    if (line <= 0 || table->linetable.empty())
        return {};
    const std::span<const std::uint32_t> order = linetable_by_line(table);
    const auto first = std::ranges::lower_bound(order, line, {},
                                                [&](std::uint32_t place) { return table->linetable[place].line; });
    if (first == order.end())
        return {};
    return {.symtab = table, .index = static_cast<int>(*first), .exact = table->linetable[*first].line == line};
}

const linetable_entry& entry_of(const line_match& match)
{
    return match.symtab->linetable[match.index];
}

bool is_same_source_file(symtab* table, symtab* other)
{
    if (!file_name_equal(table->filename, other->filename))
        return false;
    const char* fullname = symtab_to_fullname(table);
    const char* other_fullname = fullname ? symtab_to_fullname(other) : nullptr;
    return !other_fullname || file_name_equal(fullname, other_fullname);
}

} // namespace

symtab* find_pc_sect_symtab(core_addr pc, objfile_section* section)
{
    symtab* table = find_pc_sect_symtab_to(pc, section, unit_depth::whole);
    if (table)
        table->blockvector.get(); // whoever asks for the symtab may want anything of it
    return table;
}

symtab* find_pc_sect_line_symtab(core_addr pc, objfile_section* section)
{
    symtab* table = find_pc_sect_symtab_to(pc, section, unit_depth::lines);
    // A line is shown with the function that holds it. Where only the whole unit can name that function, the unit is
    // read now, before any of the answer is printed: one that cannot be read fails as if it had been read whole at once.
    if (unread_unit* unread = table ? table->blockvector.unread() : nullptr; unread && !unread->function_at(pc))
        table->blockvector.get();
    return table;
}

symtab* find_pc_symtab(core_addr pc)
{
    return find_pc_sect_symtab(pc, find_pc_mapped_section(pc));
}

symtab* find_pc_symtab_read_whole(core_addr pc)
{
    objfile_section* section = find_pc_mapped_section(pc);
    minimal_symbol* msymbol = lookup_minimal_symbol_by_pc_section(pc, section);
    if (msymbol && msymbol->is_data())
        return nullptr;
    auto ask = [&](objfile* file) -> std::optional<symtab*> {
        const lazy_symbol_ops* lazy = file->lazy_symbols();
        return lazy ? lazy->find_pc_sect_symtab_if_read(file, msymbol, pc, section) : std::nullopt;
    };
    // Without a symtab read already, the readers would be asked, and might read.
    const std::optional<symtab*> table = find_expanded_symtab(pc, section, ask);
    return table && *table && !(*table)->blockvector.unread() ? *table : nullptr;
}

symtab* find_pc_sect_symtab_lazily(core_addr pc, objfile_section* section)
{
    minimal_symbol* msymbol = lookup_minimal_symbol_by_pc_section(pc, section);
    return msymbol && msymbol->is_data() ? nullptr : expand_symtab_at(pc, section, msymbol, false);
}

sal_record find_pc_sect_line(core_addr pc, objfile_section* section, bool not_current)
{
    if (std::optional<core_addr> function = function_behind_trampoline(not_current ? pc - 1 : pc))
        return find_own_line(*function, find_pc_overlay(*function), false);
    return find_own_line(pc, section, not_current);
}

sal_record find_pc_line(core_addr pc, bool not_current)
{
    objfile_section* section = find_pc_overlay(pc);
    return find_pc_sect_line(overlay_mapped_address(pc, section), section, not_current);
}

std::optional<pc_range> find_pc_line_range(core_addr pc)
{
    sal_record sal = find_pc_line(pc, false);
    if (!sal.symtab)
        return std::nullopt;
    return pc_range{sal.pc, sal.end};
}

line_match find_line_symtab(symtab* table, int line)
{
    line_match best = find_line_item(table, line);
    if (best.exact)
        return best;

    // A header has a symtab in each unit that includes it, and the line may have code in another.
    for (objfile* file : current_objfiles())
        if (const lazy_symbol_ops* lazy = file->lazy_symbols())
            lazy->expand_by_file(file, table->filename);
    // Of several that have the line, or the same nearest line after it, the last unit in the reader's order answers,
    // as the newest symtab does once every unit has been read, whatever was read before.
    std::vector<line_match> nearest; // of all of them, those whose line is the lowest, at or after the one wanted
    for (objfile* file : current_objfiles())
        for (symtab* other : file->all_symtabs()) {
            if (other->linetable.empty() || !is_same_source_file(table, other))
                continue;
            const line_match match = find_line_item(other, line);
            if (!match.symtab)
                continue;
            const int found = entry_of(match).line;
            if (nearest.empty() || found < entry_of(nearest.front()).line)
                nearest.assign(1, match);
            else if (found == entry_of(nearest.front()).line)
                nearest.push_back(match);
        }
    if (nearest.empty() || (best.symtab && entry_of(best).line <= entry_of(nearest.front()).line))
        return best;
    if (nearest.size() == 1)
        return nearest.front();
    unit_places places;
    return *std::ranges::min_element(nearest, {}, [&](const line_match& match) {
        const std::size_t place = places.of(match.symtab);
        return std::pair(objfile_order(match.symtab->objfile), std::numeric_limits<std::size_t>::max() - place);
    });
}

std::vector<core_addr> find_line_pcs(const symtab* table, int line, const linetable_entry*& best)
{
    std::vector<core_addr> addresses;
    if (line < 1)
        return addresses;
    for (const linetable_entry& entry : table->linetable)
        if (entry.line == line)
            addresses.push_back(entry.pc);
        else if (entry.line > line && (!best || entry.line < best->line))
            best = &entry;
    return addresses;
}

std::optional<core_addr> find_line_pc(symtab* table, int line)
{
    line_match match = table ? find_line_symtab(table, line) : line_match{};
    return match.symtab ? std::optional(entry_of(match).pc) : std::nullopt;
}

std::optional<pc_range> find_line_pc_range(const sal_record& sal)
{
    std::optional<core_addr> start = sal.pc != 0 ? sal.pc : find_line_pc(sal.symtab, sal.line);
    if (!start)
        return std::nullopt;
    sal_record found = find_pc_sect_line(*start, sal.section, false);
    return pc_range{found.pc, found.line == sal.line ? found.end : found.pc};
}

} // namespace kiv
