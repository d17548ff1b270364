// "elf32-little" and "elf32-big": ELF for any processor, whose relocations therefore mean nothing.
#include "ruk/elf/vector.h"

#include "ruk/report.h"

namespace kiv {

namespace {

constexpr ruk_reloc_howto unknown_howto = {.name = "UNKNOWN"};

const ruk_reloc_howto* elf_generic_info_to_howto(ruk_file*, const ruk_elf_rel&)
{
    return &unknown_howto;
}

bool elf32_generic_link_add_symbols(ruk_file* file, ruk_link_info& link)
{
    bool linkable = true;
    for (const ruk_section* section : file->sections) {
        if (section->has(ruk_section::RELOC)) {
            ruk_file_error(file, "Relocations in generic ELF (EM: %d)", elf_data(file).header.e_machine);
            linkable = ruk_fail(ruk_error_type::wrong_format);
        }
    }
    return linkable && ruk_elf_link_add_symbols(file, link);
}

constinit ruk_elf_backend generic_backend = {.target_id = 0x1e, .rela_info_to_howto = elf_generic_info_to_howto};

constexpr ruk_target make_generic_vector(const char* name, byte_order order, const ruk_target* alternative)
{
    ruk_target vector = ruk_make_elf_vector(name, order, generic_backend, alternative);
    vector.match_priority = 2; // behind any vector that knows the processor
    vector.link.link_add_symbols = elf32_generic_link_add_symbols;
    return vector;
}

} // namespace

constexpr ruk_target ruk_elf32_little_vector =
    make_generic_vector("elf32-little", byte_order::little, &ruk_elf32_big_vector);
constexpr ruk_target ruk_elf32_big_vector = make_generic_vector("elf32-big", byte_order::big, &ruk_elf32_little_vector);

bool ruk_elf_set_arch_mach(ruk_file* file, ruk_architecture arch, uint32_t mach)
{
    const ruk_architecture own = elf_backend(file).arch;
    const bool foreign = arch != own && arch != ruk_architecture::unknown && own != ruk_architecture::unknown;
    return !foreign && ruk_default_set_arch_mach(file, arch, mach);
}

} // namespace kiv
