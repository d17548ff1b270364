// Where a function's own code begins, by the architecture's analysis of its prologue and by its line table.
#include "symtab/source_position.h"

#include "arch/kivarch.h"
#include "common/names.h"
#include "frame/function_lookup.h"
#include "run/program_space.h"
#include "run/thread.h"
#include "symtab/objfile.h"
#include "symtab/overlay.h"

#include <algorithm>

namespace kiv {

namespace {

// The function whose prologue is being skipped, known by its debug information or only by its minimal symbol.
struct entered_function {
    symbol* sym = nullptr;
    const char* name = nullptr;
    core_addr start = 0;
    objfile_section* section = nullptr;
    kivarch* arch = nullptr;

    bool contains(core_addr pc, core_addr known_inside) const
    {
        if (sym)
            return sym->function_block->start <= pc && pc < sym->function_block->end;
        return lookup_minimal_symbol_by_pc_section(pc, section) ==
               lookup_minimal_symbol_by_pc_section(known_inside, section);
    }

    sal_record line_at(core_addr pc) const { return find_pc_sect_line(pc, section, false); }
};

std::optional<entered_function> function_around(const sal_record& sal)
{
    if (symbol* sym = fixup_symbol_section(find_pc_sect_function(sal.pc, sal.section), nullptr))
        return entered_function{sym, sym->name, sym->function_block->start, sym->obj_section,
                                sym->symtab->objfile->arch};
    if (const minimal_symbol* msym = lookup_minimal_symbol_by_pc_section(sal.pc, sal.section))
        return entered_function{nullptr, msym->name, msym->address, msym->obj_section, msymbol_objfile(msym)->arch};
    return std::nullopt;
}

// The analyser reads code, which for an unmapped overlay is at its load address.
core_addr function_entry(const entered_function& function, bool skip_prologue)
{
    core_addr pc = overlay_address_if_unmapped(function.start, function.section);
    pc += kivarch_deprecated_function_start_offset(function.arch);
    if (skip_prologue)
        pc = kivarch_skip_prologue(function.arch, pc);
    return overlay_mapped_address(pc, function.section);
}

// For a function whose first instructions have no line.
core_addr first_address_with_line(const symbol* function, core_addr fallback)
{
    std::optional<function_extent> extent = find_pc_partial_function(fallback);
    if (extent)
        for (const linetable_entry& entry : function->symtab->linetable)
            if (entry.line != 0 && extent->start <= entry.pc && entry.pc < extent->end)
                return entry.pc;
    return fallback;
}

core_addr first_body_address(const entered_function& function)
{
    // Variables whose locations hold from the first instruction need no prologue to have run.
    bool skip = !function.sym || !function.sym->symtab->locations_valid;
    core_addr pc = function_entry(function, skip);

    // Stopping in the middle of a line would be confusing; go on to the next one if that is still in the function.
    if (sal_record line = function.line_at(pc); skip && line.pc != pc && function.contains(line.end, pc))
        pc = line.end;

    if (kivarch_skip_main_prologue_p(function.arch) && compare_names_ignoring_space(function.name, "main") == 0)
        return kivarch_skip_main_prologue(function.arch, skip ? pc : function_entry(function, true));
    if (!skip && !function.line_at(pc).symtab)
        return first_address_with_line(function.sym, pc);
    return pc;
}

// The outermost inlined function at the address, whose call is what the user should see there.
const symbol* outermost_inlined_function(core_addr pc, objfile_section* section)
{
    const symbol* inlined = nullptr;
    for (const block* b = block_for_pc_sect(pc, section); b && (!b->function || block_is_inlined(b)); b = b->superblock)
        if (b->function)
            inlined = b->function;
    return inlined;
}

// A compiler marks a function without a prologue by giving its first address two lines.
bool has_two_lines_at(const sal_record& first_line, core_addr start)
{
    if (first_line.symtab->language == language_number::assembly)
        return false;
    linetable lines = first_line.symtab->linetable;
    auto entry = std::ranges::lower_bound(lines, first_line.pc, {}, &linetable_entry::pc);
    entry = std::find_if(entry, lines.end(), [](const linetable_entry& candidate) { return candidate.line != 0; });
    return lines.end() - entry >= 2 && entry[1].line != 0 && entry[1].pc == start;
}

bool is_in_inlined_function(core_addr pc)
{
    const block* b = block_for_pc(pc);
    const symbol* function = b ? block_containing_function(b) : nullptr;
    return function && function->is_inlined;
}

} // namespace

void sal_skip_prologue(sal_record& sal)
{
    if (sal.explicit_pc)
        return;
    std::optional<scoped_restore_current_space_and_thread> keep_space;
    if (sal.pspace && sal.pspace != current_program_space) {
        keep_space.emplace();
        switch_to_program_space_and_thread(sal.pspace);
    }

    std::optional<entered_function> function = function_around(sal);
    if (!function)
        return;
    core_addr body = first_body_address(*function);
    if (body <= sal.pc)
        return;

    sal.pc = body;
    sal.section = function->section;
    if (sal.explicit_line)
        return;
    sal_record line = function->line_at(body);
    sal.symtab = line.symtab;
    sal.line = line.line;
    sal.end = line.end;
    if (const symbol* inlined = outermost_inlined_function(body, sal.section); inlined && inlined->line != 0) {
        sal.symtab = inlined->symtab;
        sal.line = inlined->line;
    }
}

sal_record function_start_sal(symbol* function, bool skip_prologue)
{
    objfile_section* section = fixup_symbol_section(function, nullptr)->obj_section;
    core_addr start = function->function_block->start;
    sal_record sal = find_pc_sect_line(start, section, false);
    // Without a line of its own at its start, the line found is the last of the code before it.
    if (sal.pc < start)
        sal = {.pspace = current_program_space, .section = section, .pc = start};
    if (skip_prologue)
        sal_skip_prologue(sal);
    return sal;
}

bool pc_in_prologue(kivarch* arch, core_addr pc, core_addr function_start)
{
    if (std::optional<function_extent> function = find_pc_partial_function(pc)) {
        function_start = function->start;
        sal_record first_line = find_pc_line(function_start, false);
        if (first_line.line != 0 && function_start < first_line.end && first_line.end < function->end)
            return function_start <= pc && pc < first_line.end;
    } else if (function_start == 0) {
        return true;
    }
    return function_start <= pc && pc < kivarch_skip_prologue(arch, function_start);
}

core_addr prologue_end_from_lines(kivarch* arch, core_addr function_address)
{
    std::optional<function_extent> function = find_pc_partial_function(function_address);
    if (!function)
        return 0;
    core_addr start = function->start + kivarch_deprecated_function_start_offset(arch);
    sal_record prologue = find_pc_line(start, false);
    if (prologue.line == 0)
        return 0;
    if (has_two_lines_at(prologue, start))
        return start;
    if (prologue.end >= function->end)
        return 0;

    // Body code that was scheduled into the prologue is followed by a return to an earlier line.
    while (prologue.end < function->end) {
        sal_record next = find_pc_line(prologue.end, false);
        if (next.line == 0 || next.line >= prologue.line || is_in_inlined_function(prologue.end))
            return prologue.end;
        prologue = next;
    }
    return prologue.pc;
}

} // namespace kiv
