// The stabs reader does not exist yet: no program has any stabs.
#include "common/errors.h"
#include "symread/stabs.h"
#include "symtab/objfile.h"

namespace kiv {

void elf_stabs_build_partial_symtabs(objfile* file, ruk_section*, ruk_position, std::uint32_t, ruk_position,
                                     std::uint32_t)
{
    report_warning("Stabs debugging information is not supported; ignoring that of %s.", file->name);
}

} // namespace kiv
