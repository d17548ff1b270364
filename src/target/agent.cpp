#include "target/agent.h"

#include "symtab/minimal_symbol.h"
#include "ui/output.h"

namespace kiv {
namespace {

bool loaded = false;

bool has_agent_symbol(objfile* file, const char* name)
{
    const minimal_symbol* found = lookup_minimal_symbol(name, {}, file);
    if (!found && debug_agent)
        log_printf("symbol `%s' not found\n", name);
    return found;
}

} // namespace

bool agent_look_up_symbols(objfile* file)
{
    loaded = has_agent_symbol(file, "kiv_agent_helper_thread_id") && has_agent_symbol(file, "kiv_agent_cmd_buf") &&
             has_agent_symbol(file, "kiv_agent_capability");
    return loaded;
}

bool agent_loaded()
{
    return loaded;
}

} // namespace kiv
