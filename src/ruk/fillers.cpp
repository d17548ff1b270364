// The fillers of the slots whose signature is the same in every vector.
#include "ruk/target.h"

#include "ruk/report.h"

namespace kiv {

// Null comes with invalid_operation set, so a caller can ask for the reason.
const char* ruk_nocore_failing_command(ruk_file*)
{
    return ruk_fail_null(ruk_error_type::invalid_operation);
}

int ruk_nocore_failing_signal(ruk_file*)
{
    // The error is what marks the 0 as a failure, since the return value alone does not.
    ruk_set_error(ruk_error_type::invalid_operation);
    return 0;
}

bool ruk_nocore_matches_executable(ruk_file*, ruk_file*)
{
    return ruk_fail(ruk_error_type::invalid_operation);
}

int ruk_nocore_pid(ruk_file*)
{
    ruk_set_error(ruk_error_type::invalid_operation);
    return 0;
}

std::optional<std::span<ruk_reloc_entry>> ruk_generic_canonicalize_no_relocs(ruk_file*, ruk_section*, ruk_symbol_span)
{
    // The optional holds an empty span, which reports success with no relocations, where nullopt
    // would report no result.
    return std::span<ruk_reloc_entry>();
}

ruk_line_result ruk_generic_find_line_none(ruk_file*, ruk_symbol_span, const ruk_symbol*)
{
    return std::nullopt;
}

bool ruk_generic_init_private_section_data(ruk_section*, ruk_section*, ruk_link_info*)
{
    // Having nothing to set up counts as success.
    return true;
}

bool ruk_generic_is_group_section(const ruk_section*)
{
    return false;
}

bool ruk_generic_discard_group(ruk_section*)
{
    return true;
}

} // namespace kiv
