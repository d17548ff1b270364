// What can be written to an ELF file without laying it out afresh.
#include "ruk/elf/output.h"

#include "ruk/elf/backend.h"
#include "ruk/elf/file_data.h"
#include "ruk/report.h"
#include "ruk/target.h"

namespace kiv {

bool ruk_elf_set_section_contents(ruk_file* file, ruk_section* section, std::span<const byte> data, ruk_position offset)
{
    if (!file->output_has_begun && !ruk_elf_compute_file_positions(file))
        return false;
    return ruk_generic_set_section_contents(file, section, data, offset) && ruk_flush(file);
}

bool ruk_elf_write_contents(ruk_file* file)
{
    return elf_data(file).was_read || ruk_elf_write_new_file(file);
}

void ruk_elf_set_osabi(ruk_file* file, ruk_link_info*)
{
    ruk_elf_file_data& elf = elf_data(file);
    const byte os_abi = elf_backend(file).os_abi;
    elf.header.e_ident[EI_OSABI] =
        os_abi == ELFOSABI_NONE && elf.has_ifunc_or_unique_symbols ? byte{ELFOSABI_GNU} : os_abi;
}

bool ruk_elf_copy_private_file_data(ruk_file* input, ruk_file* output)
{
    const ruk_elf_file_data* from = find_elf_data(input);
    ruk_elf_file_data* to = find_elf_data(output);
    if (!from || !to)
        return true;
    RUK_ASSERT(!to->flags_init || to->header.e_flags == from->header.e_flags);
    to->gp = from->gp;
    to->header.e_flags = from->header.e_flags;
    to->flags_init = true;
    ruk_elf_copy_obj_attributes(input, output);
    return true;
}

} // namespace kiv
