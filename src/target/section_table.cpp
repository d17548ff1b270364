// Building a table of sections, serving memory from it, and printing it.
#include "target/section_table.h"

#include "arch/kivarch.h"
#include "arch/selection.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/options.h"
#include "ruk/file.h"
#include "ruk/section.h"
#include "run/program_space.h"
#include "target/transfer.h"
#include "ui/escapes.h"
#include "ui/output.h"

#include <algorithm>

namespace kiv {

namespace {

// The entry point moves with the section that holds it.
core_addr entry_point_of(std::span<const section_table_entry> table, const ruk_file* file)
{
    const core_addr start = file->start_address;
    for (const section_table_entry& entry : table) {
        const ruk_section& section = *entry.section;
        if (section.has(ruk_section::ALLOC | ruk_section::LOAD) && start >= section.vma &&
            start - section.vma < section.size)
            return start + entry.addr - section.vma;
    }
    report_warning("Cannot find section for the entry point of %s.", file->filename);
    return start;
}

} // namespace

section_table section_table_build(ruk_file* file)
{
    section_table table;
    for (ruk_section* section : file->sections)
        if (section->has(ruk_section::ALLOC))
            table.push_back({section->vma, section->vma + section->size, section, file});
    return table;
}

longest section_table_xfer_memory(const transfer_request& request, std::span<const section_table_entry> table,
                                  std::string_view section_name)
{
    KIV_ASSERT(request.length() > 0);
    for (const section_table_entry& entry : table) {
        if (!entry.contains(request.offset) || (!section_name.empty() && section_name != entry.section->name))
            continue;
        // The bytes of a section that the file holds compressed are its compression header and streams, which are
        // no memory of the program's.
        if (entry.section->header_compressed)
            return 0;
        const ulongest offset = request.offset - entry.addr;
        const transfer_request part = request.first(entry.size() - offset);
        const bool done = part.is_write()
                              ? ruk_set_section_contents(entry.owner, entry.section, part.write_buffer, offset)
                              : ruk_get_section_contents(entry.owner, entry.section, part.read_buffer, offset);
        return done ? part.length() : 0;
    }
    return 0;
}

void section_table_available_memory(std::vector<mem_range>& ranges, core_addr address, longest length,
                                    std::span<const section_table_entry> table)
{
    for (const section_table_entry& entry : table) {
        if (!entry.section->has(ruk_section::READONLY) ||
            !mem_ranges_overlap(entry.addr, entry.size(), address, length))
            continue;
        const core_addr start = std::max(address, entry.addr);
        const longest end = std::min(address + length, longest{entry.addr} + entry.size());
        ranges.push_back({start, static_cast<int>(end - start)});
    }
}

void print_section_table(std::span<const section_table_entry> table, ruk_file* file)
{
    filtered_printf("\t`%s', ", file->filename);
    set_wrap_point("        ");
    filtered_printf("file type %s.\n", file->target_name());
    if (file == current_program_space->exec_file) {
        kivarch* arch = kivarch_from_ruk(file);
        if (!arch)
            arch = target_kivarch;
        filtered_printf("\tEntry point: %s\n",
                        format_target_address(arch, kivarch_addr_bits_remove(arch, entry_point_of(table, file))));
    }
    for (const section_table_entry& entry : table) {
        // A section that ends with memory ends at the end of the address space, not at the address 0 it wraps to.
        filtered_printf("\t0x%08x - 0x%08x", entry.addr, ulongest{entry.addr} + entry.size());
        if (info_verbose)
            filtered_printf(" @ 0x%08x", entry.section->filepos);
        filtered_printf(" is %s", with_visible_controls(entry.section->name));
        if (entry.owner != file)
            filtered_printf(" in %s", entry.owner->filename);
        filtered_printf("\n");
    }
}

} // namespace kiv
