// Trace experiments and agent expressions do not exist yet: there is never a run, a frame or a variable, and whatever
// would make one is an error.
#include "common/errors.h"
#include "trace/agent_expr.h"
#include "trace/tracepoint.h"

namespace kiv {

namespace {

[[noreturn]] void no_tracing()
{
    throw_error(error_code::unsupported, "Trace experiments are not supported in this copy of KIV.");
}

[[noreturn]] void no_agent_expressions()
{
    throw_error(error_code::unsupported, "Agent expressions are not supported in this copy of KIV.");
}

} // namespace

std::string default_collect;
bool collecting_for_trace = false;

trace_status& current_trace_status()
{
    static trace_status status;
    return status;
}

// clang-format off
int get_traceframe_number() { return -1; }
void switch_traceframe(int number) { if (number != -1) no_tracing(); }
std::optional<std::vector<mem_range_s>> traceframe_available_memory(core_addr, ulongest) { return std::nullopt; }
tsv_s* find_trace_state_variable(std::string_view) { return nullptr; }
void save_tsv_commands(ui_file&) {}
void disconnect_tracing(bool) {}

void validate_action_line(std::string_view, tracepoint*) { no_tracing(); }

std::unique_ptr<agent_expr> gen_condition_bytecode(core_addr, const expression&) { no_agent_expressions(); }
void gen_expr(const expression&, agent_expr&, agent_value&) { no_agent_expressions(); }
void require_rvalue(agent_expr&, agent_value&) { no_agent_expressions(); }
void ax_const_l(agent_expr&, longest) { no_agent_expressions(); }
// clang-format on

std::unique_ptr<agent_expr> gen_printf_bytecode(core_addr, kivarch*, std::string_view,
                                                std::span<const expression* const>)
{
    no_agent_expressions();
}

} // namespace kiv
