// Static probes and the interface for generated code do not exist yet: no program has any of them.
#include "common/errors.h"
#include "symread/jit.h"
#include "symread/probe.h"
#include "symtab/location.h"
#include "symtab/objfile.h"

namespace kiv {

bool probe_location_p(std::string_view)
{
    return false;
}

linespec_result parse_probes(std::string_view&)
{
    throw_error(error_code::unsupported, "Static probes are not supported in this copy of KIV.");
}

std::vector<probe*> find_probes_in_objfile(objfile*, std::string_view, std::string_view)
{
    return {};
}

probe* find_probe_by_pc(core_addr)
{
    return nullptr;
}

value* probe_safe_evaluate_at_pc(frame_record*, unsigned)
{
    return nullptr;
}

void jit_after_exec() {}

void jit_breakpoint_re_set() {}

void jit_event_handler(kivarch*)
{
    throw_error(error_code::unsupported, "Generated code is not supported in this copy of KIV.");
}

} // namespace kiv
