// The interface for generated code and the stabs reader do not exist yet: no program has any of them.
#include "common/errors.h"
#include "symread/jit.h"
#include "symread/stabs.h"
#include "symtab/objfile.h"

namespace kiv {

void jit_after_exec() {}

void jit_breakpoint_re_set() {}

void jit_event_handler(kivarch*)
{
    throw_error(error_code::unsupported, "Generated code is not supported in this copy of KIV.");
}

void elf_stabs_build_partial_symtabs(objfile* file, ruk_section*, ruk_position, std::uint32_t, ruk_position,
                                     std::uint32_t)
{
    report_warning("Stabs debugging information is not supported; ignoring that of %s.", file->name);
}

} // namespace kiv
