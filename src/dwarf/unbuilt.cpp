// What the DWARF reader cannot do yet.
#include "common/errors.h"
#include "dwarf/agent_translation.h"

namespace kiv {

void dwarf2_tracepoint_ref(const symbol*, kivarch*, agent_expr&, agent_value&)
{
    throw_formatted_error("DWARF locations cannot be translated to agent expressions in this copy of KIV.");
}

} // namespace kiv
