#include "frame/function_lookup.h"

#include "symtab/block.h"
#include "symtab/lazy_symbols.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "symtab/overlay.h"
#include "symtab/source_position.h"
#include "symtab/symbol.h"
#include "value/type.h"

#include <algorithm>

namespace kiv {

namespace {

// Stepping asks about the same function again and again.
function_extent last_function;
objfile_section* last_section = nullptr;

std::optional<function_extent> extent_from_debug_information(core_addr pc, objfile_section* section,
                                                             minimal_symbol* nearest)
{
    bool is_covered = std::ranges::any_of(current_objfiles(), [&](objfile* file) {
        const lazy_symbol_ops* reader = file->lazy_symbols();
        return reader && reader->find_pc_sect_symtab(file, nearest, pc, section, false);
    });
    const symbol* function = is_covered ? find_pc_sect_function(pc, section) : nullptr;

    // A minimal symbol that is closer names a function that the debug information does not describe.
    if (!function || (nearest && function->function_block->start < nearest->address))
        return std::nullopt;
    // The debug information may describe the resolver of an indirect function under the resolver's own name; the
    // linker's symbol tells what it stands for, and by what name it is resolved.
    const core_addr start = function->function_block->start;
    if (nearest && nearest->kind == minsym_text_ifunc && nearest->address == start)
        return function_extent{nearest->name, start, function->function_block->end, true};
    return function_extent{function->name, start, function->function_block->end,
                           function->type->has(TYPE_FLAG_INDIRECT_FUNCTION)};
}

// A symbol without a size reaches to the next one, or to the end of its section. The end of what ends with memory
// is 0; the next symbol is compared with its section's end where that does not wrap round.
core_addr end_of_minimal_symbol(const minimal_symbol* function, const objfile_section* section)
{
    if (function->size != 0)
        return function->address + function->size;
    const std::vector<minimal_symbol>& table = msymbol_objfile(function)->msymbols;
    for (const minimal_symbol& next : std::span(function + 1, table.data() + table.size()))
        if (next.address != function->address && next.obj_section == function->obj_section)
            return static_cast<core_addr>(std::min<std::uint64_t>(next.address, section->wide_end_address()));
    return section->end_address();
}

std::optional<function_extent> find_extent(core_addr pc, objfile_section* section)
{
    minimal_symbol* nearest = lookup_minimal_symbol_by_pc_section(pc, section);
    if (std::optional<function_extent> described = extent_from_debug_information(pc, section, nearest))
        return described;
    if (!section || !nearest)
        return std::nullopt;
    return function_extent{nearest->name, nearest->address, end_of_minimal_symbol(nearest, section),
                           nearest->kind == minsym_text_ifunc};
}

} // namespace

symbol* find_pc_sect_function(core_addr pc, objfile_section* section)
{
    const block* scope = block_for_pc_sect(pc, section);
    return scope ? block_containing_noninlined_function(scope) : nullptr;
}

std::optional<function_at_pc> find_pc_sect_function_names(core_addr pc, objfile_section* section)
{
    symtab* table = find_pc_sect_line_symtab(pc, section);
    if (!table)
        return std::nullopt;
    if (unread_unit* unread = table->blockvector.unread())
        if (std::optional<std::optional<function_at_pc>> known = unread->function_at(pc))
            return *known;
    const block* scope = find_block_in_blockvector(table->blockvector, pc);
    const symbol* function = scope ? block_containing_noninlined_function(scope) : nullptr;
    if (!function)
        return std::nullopt;
    return function_at_pc{.names = *function, .start = function->function_block->start};
}

symbol* find_pc_function(core_addr pc)
{
    return find_pc_sect_function(pc, find_pc_mapped_section(pc));
}

core_addr get_pc_function_start(core_addr pc)
{
    if (const symbol* function = find_pc_function(pc))
        return function->function_block->start;
    const minimal_symbol* nearest = lookup_minimal_symbol_by_pc(pc);
    return nearest && find_pc_section(nearest->address) ? nearest->address : 0;
}

std::optional<function_extent> find_pc_partial_function(core_addr pc)
{
    objfile_section* section = find_pc_overlay(pc);
    if (!section)
        section = find_pc_section(pc);
    core_addr mapped_pc = overlay_mapped_address(pc, section);

    if (mapped_pc < last_function.start || mapped_pc >= last_function.end || section != last_section) {
        std::optional<function_extent> found = find_extent(mapped_pc, section);
        if (!found)
            return std::nullopt;
        last_function = *found;
        last_section = section;
    }

    function_extent extent = last_function;
    if (pc_in_unmapped_range(pc, section)) {
        extent.start = overlay_unmapped_address(extent.start, section);
        extent.end = overlay_unmapped_address(extent.end - 1, section) + 1;
    }
    return extent;
}

void clear_pc_function_cache()
{
    last_function = {};
    last_section = nullptr;
}

} // namespace kiv
