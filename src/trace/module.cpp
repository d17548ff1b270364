// The registration of the tracing commands and settings.
#include "trace/module.h"

namespace kiv {

void _initialize_tracepoint()
{
    register_action_commands();
    register_trace_variable_commands();
    register_trace_run_commands();
    register_trace_frame_commands();
    register_trace_file_commands();
    register_scope_commands();
    register_dwarf_translation();
    register_probe_argument_compiler();
}

} // namespace kiv
