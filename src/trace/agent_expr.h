// Agent expressions: bytecode that a target evaluates by itself, for conditions and for collecting trace data.
#pragma once

#include "common/basic_types.h"
#include "utility/byte_order.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace kiv {

struct expression;
struct kivarch;
struct type;

enum agent_opcode : unsigned char {
    aop_float = 0x01,
    aop_add,
    aop_sub,
    aop_mul,
    aop_div_signed,
    aop_div_unsigned,
    aop_rem_signed,
    aop_rem_unsigned,
    aop_lsh,
    aop_rsh_signed,
    aop_rsh_unsigned,
    aop_trace,
    aop_trace_quick,
    aop_log_not,
    aop_bit_and,
    aop_bit_or,
    aop_bit_xor,
    aop_bit_not,
    aop_equal,
    aop_less_signed,
    aop_less_unsigned,
    aop_ext,
    aop_ref8,
    aop_ref16,
    aop_ref32,
    aop_ref64,
    aop_ref_float,
    aop_ref_double,
    aop_ref_long_double,
    aop_l_to_d,
    aop_d_to_l,
    aop_if_goto,
    aop_goto,
    aop_const8,
    aop_const16,
    aop_const32,
    aop_const64,
    aop_reg,
    aop_end,
    aop_dup,
    aop_pop,
    aop_zero_ext,
    aop_swap,
    aop_getv,
    aop_setv,
    aop_tracev,
    aop_tracenz,
    aop_trace16,
    aop_invalid2,
    aop_pick,
    aop_rot,
    aop_printf,
};

struct agent_expr {
    std::vector<byte> bytes;
    kivarch* architecture = nullptr;
    core_addr scope = 0; // the code address at which it is to be evaluated
};

enum class agent_value_kind { rvalue, lvalue_memory, lvalue_register };

// What the code generated so far leaves on the stack.
struct agent_value {
    agent_value_kind kind = agent_value_kind::rvalue;
    struct type* type = nullptr;
    bool optimized_out = false;
    int reg = 0;
};

// Set while a tracepoint's actions are compiled: memory is then recorded as it is read.
extern bool collecting_for_trace;

// Appends the code that computes the expression, and says what it leaves on the stack.
void gen_expr(const expression& exp, agent_expr& code, agent_value& result);
// Turns an lvalue on the stack into its contents.
void require_rvalue(agent_expr& code, agent_value& result);
void ax_const_l(agent_expr& code, longest number);

// These raise an error for what the agent cannot evaluate.
std::unique_ptr<agent_expr> gen_condition_bytecode(core_addr scope, const expression& condition);
std::unique_ptr<agent_expr> gen_printf_bytecode(core_addr scope, kivarch* arch, std::string_view format,
                                                std::span<const expression* const> arguments);

} // namespace kiv
