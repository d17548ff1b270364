// Compiling locations into the bytecode with which a tracepoint collects a variable on the target.
#pragma once

#include "common/basic_types.h"

#include <span>

namespace kiv {

struct agent_expr;
struct agent_value;
struct dwarf2_per_cu;
struct kivarch;

// Appends the code of one expression, for the scope of `x`, and says in `value` what it leaves. The unit, which may
// be null, gives the text offset and the procedures that the expression calls.
void dwarf2_compile_expr_to_ax(agent_expr& x, agent_value& value, kivarch* arch, unsigned addr_size,
                               std::span<const byte> expression, dwarf2_per_cu* unit);

} // namespace kiv
