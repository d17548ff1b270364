// Compiling locations into the bytecode with which a tracepoint collects a variable on the target.
#pragma once

namespace kiv {

struct agent_expr;
struct agent_value;
struct kivarch;
struct symbol;

// The `tracepoint_ref` operation of every symbol with a DWARF location.
void dwarf2_tracepoint_ref(const symbol* sym, kivarch* arch, agent_expr& expr, agent_value& result);

} // namespace kiv
