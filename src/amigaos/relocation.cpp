// The addresses are set outright, never shifted, so it does not matter where an earlier run has left them.
#include "amigaos/relocation.h"

#include "ruk/section.h"
#include "run/program_space.h"
#include "symtab/objfile.h"

#include <optional>
#include <vector>

namespace kiv::amigaos {

namespace {

// Nothing for a section that is not the loaded program's, as in a symbol file of some other program.
std::optional<core_addr> loaded_address(const platform::ElfHandle* elf, const ruk_section* section)
{
    const auto placement = platform::GetSectionPlacement(elf, section->name);
    if (!placement || placement->linked_address != section->vma)
        return std::nullopt;
    return placement->loaded_address;
}

void relocate_section_table(const platform::ElfHandle* elf)
{
    for (section_table_entry& entry : current_program_space->mapped_sections)
        if (entry.owner == current_program_space->exec_file)
            if (const std::optional<core_addr> address = loaded_address(elf, entry.section))
                entry.move_to(*address);
}

void relocate_symbols(const platform::ElfHandle* elf, objfile* file)
{
    std::vector<core_addr> offsets = file->section_offsets;
    for (const objfile_section& each : file->sections) {
        const ruk_section* section = each.the_ruk_section;
        if (const std::optional<core_addr> address = loaded_address(elf, section))
            offsets.at(section->index) = *address - static_cast<core_addr>(section->vma);
    }
    if (offsets != file->section_offsets)
        objfile_relocate(file, offsets);
}

} // namespace

void relocate_to_loaded_addresses(const platform::ElfHandle* elf)
{
    relocate_section_table(elf);
    if (objfile* file = symfile_objfile())
        relocate_symbols(elf, file);
}

} // namespace kiv::amigaos
