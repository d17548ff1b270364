// Agent expressions: bytecode that a target evaluates by itself, for conditions and for collecting trace data.
//
// Every operand is stored most significant byte first, and a jump names an absolute offset in the same expression.
// The stack holds 64-bit numbers; narrower values are kept extended to their width.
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
struct symbol;
struct type;
struct ui_file;

enum agent_opcode : unsigned char {
#define KIV_AGENT_OP(name, code, operands, data_size, consumed, produced) aop_##name = code,
#include "trace/agent_opcodes.def"
#undef KIV_AGENT_OP
};

struct agent_opcode_row {
    const char* name; // null for a code that is no opcode
    int operand_bytes;
    int data_size; // in bits, for the ref and const opcodes
    int consumed;
    int produced;
};

// The row of any byte; past the table, a row without a name.
const agent_opcode_row& agent_opcode_info(byte code);

// What the requirements analysis found wrong.
enum class ax_flaw { none, bad_instruction, incomplete_instruction, bad_jump, height_mismatch, hole };

struct agent_expr {
    std::vector<byte> bytes;
    kivarch* architecture = nullptr; // null for a scratch buffer
    core_addr scope = 0;             // the code address at which it is to be evaluated

    // Filled by agent_expr_analyse. Heights are relative to the stack at the start.
    ax_flaw flaw = ax_flaw::none;
    int final_height = 0;
    int max_height = 0;
    int min_height = 0;
    int max_data_size = 0;

    // The registers to collect: register R is bit R mod 8 of byte R div 8. Only as long as its highest register needs.
    std::vector<byte> reg_mask = std::vector<byte>(1);

    int length() const { return static_cast<int>(bytes.size()); }
};

using agent_expr_ptr = std::unique_ptr<agent_expr>;

inline agent_expr_ptr new_agent_expr(kivarch* arch, core_addr scope)
{
    auto made = std::make_unique<agent_expr>();
    made->architecture = arch;
    made->scope = scope;
    return made;
}

enum class agent_value_kind { rvalue, lvalue_memory, lvalue_register };

// What the code generated so far leaves on the stack: the value itself, its address, or nothing, as it is in a
// register.
struct agent_value {
    agent_value_kind kind = agent_value_kind::rvalue;
    struct type* type = nullptr;
    bool optimized_out = false;
    int reg = 0;
};

// Set while a tracepoint's actions are compiled: memory is then recorded as it is read.
extern bool collecting_for_trace;

// The limit of strings collected by the collect action being compiled; 0 collects no strings as strings.
extern int string_collect_limit;

// ---- Emitters. Each appends at the end; a limit that is passed is an error, and then nothing is written.

void ax_simple(agent_expr& x, agent_opcode op);
void ax_raw_byte(agent_expr& x, byte datum); // the argument count of "printf"
void ax_pick(agent_expr& x, int depth);
void ax_ext(agent_expr& x, int bits);         // sign-extends the top from `bits`
void ax_zero_extend(agent_expr& x, int bits); // clears the bits above `bits`
void ax_trace_quick(agent_expr& x, int size);
// Gives the offset of the target's placeholder, for ax_label.
int ax_jump(agent_expr& x, agent_opcode op);
void ax_label(agent_expr& x, int patch, int target);
void ax_const_l(agent_expr& x, longest value); // in the shortest form that holds it
[[noreturn]] void ax_const_d(agent_expr& x, double value);
void ax_reg(agent_expr& x, int regnum);
void ax_tsv(agent_expr& x, agent_opcode op, int number);
// Its two bytes of length count the NUL after the characters too.
inline constexpr std::size_t ax_string_max_length = 0xfffe;
void ax_string(agent_expr& x, std::string_view text);

// The n-byte operand at the offset.
ulongest read_const(const agent_expr& x, int offset, int n);

void agent_expr_mark_register(agent_expr& x, int regnum);

// The listing of "maint agent".
void agent_expr_print(ui_file& stream, const agent_expr& x);

// Walks the code once: fills the flaw, the heights and the data size, and marks the registers read.
void agent_expr_analyse(agent_expr& x);

// The compiler. Each gives a finished expression, ending in "end", or raises an error for what the agent cannot do.
agent_expr_ptr compile_trace_expression(core_addr scope, const expression& exp);
agent_expr_ptr compile_trace_variable(core_addr scope, kivarch* arch, const symbol* sym); // null when optimized out
agent_expr_ptr compile_trace_return_address(core_addr scope, kivarch* arch);
agent_expr_ptr compile_eval_expression(core_addr scope, const expression& exp);

// Appends the code that computes the expression, and says what it leaves on the stack.
void gen_expr(const expression& exp, agent_expr& code, agent_value& result);
// Turns what the code left into the value itself.
void require_rvalue(agent_expr& code, agent_value& result);

// These raise an error for what the agent cannot evaluate.
std::unique_ptr<agent_expr> gen_condition_bytecode(core_addr scope, const expression& condition);
std::unique_ptr<agent_expr> gen_printf_bytecode(core_addr scope, kivarch* arch, std::string_view format,
                                                std::span<const expression* const> arguments);

} // namespace kiv
