// The settings of a file that only some formats keep, and the page sizes of the formats themselves.
#include "ruk/elf/backend.h"
#include "ruk/elf/file_data.h"
#include "ruk/file.h"
#include "ruk/format.h"
#include "ruk/report.h"
#include "ruk/target.h"

namespace kiv {

namespace {

// Those of an object file; the library has no ECOFF format to keep them for.
ruk_elf_file_data* elf_object_data(const ruk_file* file)
{
    // An archive or a core file gives null here even when it is ELF, so the getters below answer 0
    // for it and the setters leave it alone.
    return file->format == ruk_format::object ? find_elf_data(file) : nullptr;
}

// Answers 0 for a name that is not found and for a format that is not ELF. An empty name goes
// through ruk_find_target, and so means the environment's choice or the default format.
ruk_vma page_size(std::string_view name, ruk_vma ruk_elf_backend::*field)
{
    const ruk_target* vector = ruk_find_target(name);
    return vector && vector->flavour == ruk_flavour::elf ? vector->backend_data->*field : 0;
}

// For the vector of that name and the same format in the other byte orders.
void set_page_size(std::string_view name, ruk_vma ruk_elf_backend::*field, ruk_vma size)
{
    const ruk_target* first = ruk_find_target(name);
    if (!first || first->flavour != ruk_flavour::elf)
        return;
    const ruk_target* vector = first;
    // The walk follows alternative_target until it comes back to the first vector or runs out.
    // With two vectors that point at each other, the first pass writes one, the second writes the
    // other, and the loop ends. The limit of 16 hops stops a ring that never leads back to the
    // first.
    for (int hops = 0; vector && vector->backend_data && hops < 16; ++hops) {
        vector->backend_data->*field = size;
        vector = vector->alternative_target;
        if (vector == first)
            break;
    }
}

} // namespace

int ruk_get_arch_size(const ruk_file* file)
{
    return file->flavour() == ruk_flavour::elf ? ruk_elf_size_info::address_bits : -1;
}

uint32_t ruk_get_gp_size(const ruk_file* file)
{
    const ruk_elf_file_data* elf = elf_object_data(file);
    return elf ? elf->gp_size : 0;
}

void ruk_set_gp_size(ruk_file* file, uint32_t size)
{
    if (ruk_elf_file_data* elf = elf_object_data(file))
        elf->gp_size = size;
}

ruk_vma ruk_get_gp_value(const ruk_file* file)
{
    const ruk_elf_file_data* elf = elf_object_data(file);
    return elf ? elf->gp : 0;
}

void ruk_set_gp_value(ruk_file* file, ruk_vma value)
{
    // The test has to come first, as elf_object_data reads the file's format through the pointer.
    if (!file)
        RUK_ABORT();
    if (ruk_elf_file_data* elf = elf_object_data(file))
        elf->gp = value;
}

// WHICH is 0 for the backend's main machine code and 1 or 2 for its alternatives. An alternative
// of EM_NONE means the backend has none, and the header is then left unchanged.
bool ruk_alt_mach_code(ruk_file* file, int which)
{
    ruk_elf_file_data* elf = find_elf_data(file);
    if (!elf || which < 0 || which > 2)
        return false;
    const ruk_elf_backend& backend = elf_backend(file);
    const uint16_t machine = which == 0 ? backend.machine : which == 1 ? backend.machine_alt1 : backend.machine_alt2;
    if (which != 0 && machine == EM_NONE)
        return false;
    elf->header.e_machine = machine;
    return true;
}

ruk_vma ruk_emul_get_maxpagesize(std::string_view target)
{
    return page_size(target, &ruk_elf_backend::max_page_size);
}

void ruk_emul_set_maxpagesize(std::string_view target, ruk_vma size)
{
    set_page_size(target, &ruk_elf_backend::max_page_size, size);
}

ruk_vma ruk_emul_get_commonpagesize(std::string_view target)
{
    return page_size(target, &ruk_elf_backend::common_page_size);
}

void ruk_emul_set_commonpagesize(std::string_view target, ruk_vma size)
{
    set_page_size(target, &ruk_elf_backend::common_page_size, size);
}

} // namespace kiv
