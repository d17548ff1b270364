// The arguments of the probe where agent code is placed, as $_probe_argc and $_probe_argN: the count is a constant,
// and an argument is compiled from the expression that computes it.
#include "common/errors.h"
#include "common/number_format.h"
#include "symread/probe.h"
#include "symread/stap_probe.h"
#include "trace/agent_expr.h"
#include "trace/module.h"
#include "value/builtin_types.h"

namespace kiv {

namespace {

void compile_probe_argument_to_agent(agent_expr& code, agent_value& result, int selector)
{
    KIV_ASSERT(selector >= -1);
    objfile* file = nullptr;
    probe* found = probe_at_pc(code.scope, &file);
    if (!found)
        throw_formatted_error("No SystemTap probe at PC %s", hex_string_custom(code.scope, 8));
    const probe_reader_ops* hooks = objfile_probe_hooks(file);
    const unsigned count = hooks->get_probe_argument_count(file, found);
    if (selector == -1) {
        result.kind = agent_value_kind::rvalue;
        result.type = arch_builtin_types(code.architecture).builtin_int;
        ax_const_l(code, count);
        return;
    }
    if (static_cast<unsigned>(selector) < count) {
        const probe_argument_expression argument = hooks->argument_expression(file, found, static_cast<unsigned>(selector));
        gen_expr(*argument.exp, code, result);
        require_rvalue(code, result);
        result.type = argument.expected_type;
        return;
    }
    throw_formatted_error("Invalid probe argument %d -- probe has %d arguments available", selector,
                          static_cast<int>(count));
}

} // namespace

void register_probe_argument_compiler()
{
    compile_probe_argument = compile_probe_argument_to_agent;
}

} // namespace kiv
