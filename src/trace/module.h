// What each file of the tracing module registers.
#pragma once

namespace kiv {

void register_action_commands();
void register_trace_variable_commands();
void register_trace_run_commands();
void register_trace_frame_commands();
void register_trace_file_commands();
void register_scope_commands();

// Fills in how tracepoints refer to symbols with DWARF locations, which know nothing of agents.
void register_dwarf_translation();
// Fills in how agent code reads the arguments of static probes, whose readers know nothing of agents either.
void register_probe_argument_compiler();

} // namespace kiv
