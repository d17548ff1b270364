// The compiler from expressions to agent bytecode, for evaluation (conditions, dynamic printf) and for collection
// (tracepoint actions), where every memory read is recorded so that the expression can be evaluated again later from
// the collected data.
#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "arch/user_registers.h"
#include "common/errors.h"
#include "common/stack_guard.h"
#include "expr/expression.h"
#include "frame/function_lookup.h"
#include "lang/c/c_language.h"
#include "lang/language.h"
#include "symtab/block.h"
#include "symtab/lookup.h"
#include "symtab/minimal_symbol.h"
#include "symtab/symbol.h"
#include "trace/agent_expr.h"
#include "trace/tracepoint.h"
#include "value/arithmetic.h"
#include "value/builtin_types.h"
#include "value/convenience.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <optional>

namespace kiv {

namespace {

using kind = agent_value_kind;

// Compiles a parsed expression, held as a flat array in which an operator comes before its
// operands, into bytecode for a stack machine. The compile functions at the end start a new piece
// of bytecode and set the shared collecting_for_trace flag, then let an agent_compiler emit code,
// and close with aop_end. An agent_value tells the next step what the emitted code has left
// behind: a value, an address or just a register number. Memory is read late, when a conversion
// asks for an rvalue, and in collecting mode the code of such a read also records the bytes.
bool is_pointer(const type* t)
{
    return t->code() == TYPE_CODE_PTR || t->code() == TYPE_CODE_REF;
}

bool is_integer(const type* t)
{
    return t->code() == TYPE_CODE_INT;
}

bool is_integral(type* t)
{
    return is_integral_type(check_typedef(t));
}

int bits_of(const type* t)
{
    return static_cast<int>(t->length * 8);
}

// The type travels with the value because gen_repeat accepts a count of integer type only.
struct folded_constant {
    longest value;
    type* value_type;
};

// The methods agree on one rule. After code for a value has been emitted, an rvalue is on top of
// the stack, an lvalue_memory has its address on top, and an lvalue_register has put nothing there
// and is known by `reg` alone. A value marked optimized_out has pushed nothing either. The rule
// must hold after every step, since the next one picks its opcodes from `kind` without looking at
// the bytecode.
class agent_compiler {
public:
    agent_compiler(const expression& exp, agent_expr& x) : exp_(exp), x_(x) {}

    void gen_expr(int& pos, agent_value& value);
    void gen_rvalue(agent_value& value);
    void gen_unary_conversions(agent_value& value);
    void gen_collect_value(agent_value& value);
    void gen_var_ref(const symbol* sym, agent_value& value);

private:
    const exp_element& at(int pos) const { return exp_.elements[pos]; }
    kivarch* arch() const { return x_.architecture; }
    const builtin_type_set& builtin() const { return arch_builtin_types(arch()); }
    type* int_type() const { return builtin().builtin_int; }

    std::optional<folded_constant> fold_constant(int& pos) const;
    void dispatch(int& pos, agent_value& value);

    // Operators.
    void gen_logical_and(int& pos, agent_value& value);
    void gen_logical_or(int& pos, agent_value& value);
    void gen_conditional(int& pos, agent_value& value);
    void gen_repeat(int& pos, agent_value& value);
    void gen_assign(int start, int& pos, agent_value& value);
    void gen_register(std::string_view name, agent_value& value);
    void gen_internalvar(internalvar* variable, agent_value& value);
    void gen_cast(type* target, int& pos, agent_value& value);
    void gen_memval(type* target, int& pos, agent_value& value);
    void gen_negation(int& pos, agent_value& value);
    void gen_complement(int& pos, agent_value& value);
    void gen_address_of(int& pos, agent_value& value);
    void gen_sizeof(int& pos, agent_value& value);
    void gen_this(agent_value& value);
    void gen_binary_op(exp_opcode op, int& pos, agent_value& first, agent_value& result);

    // Values and conversions.
    void gen_fetch(type* t);
    void gen_extend(type* t);
    void gen_int_conversion(type* from, type* to);
    void gen_arith_conversions(agent_value& first, agent_value& second);
    void gen_int_binop(agent_value& first, const agent_value& second, agent_opcode signed_op, agent_opcode unsigned_op,
                       bool reextend, const char* name, agent_value& result);
    void gen_equality(agent_value& first, const agent_value& second, agent_value& result);
    void gen_less_than(agent_value& first, const agent_value& second, agent_value& result);
    void gen_not(agent_value& value);
    void gen_ptradd(agent_value& pointer, const agent_value& offset, agent_value& result);
    void gen_ptrsub(agent_value& pointer, const agent_value& offset, agent_value& result);
    void gen_ptrdiff(agent_value& first, const agent_value& second, agent_value& result);
    void gen_scale_by_element(agent_opcode op, type* pointer_type);
    void gen_deref(agent_value& value);
    void gen_shift_by(int distance);
    void gen_add_offset(longest offset);
    void gen_frame_base();
    void gen_tsv_read(int number, agent_value& value);

    // Aggregates.
    void gen_member_access(agent_value& value, std::string_view name, const char* op_text, const char* description);
    bool gen_member_ref(agent_value& value, std::string_view name, int byte_offset, type* t);
    void gen_bitfield_ref(type* field_type, int start, int end, agent_value& value);
    void gen_static_member(const field& member, agent_value& value);
    bool gen_namespace_member(type* t, std::string_view name, agent_value& value);
    void gen_aggregate_elt_ref(type* t, std::string_view name, agent_value& value);
    void collect_static_members(type* t);

    const expression& exp_;
    agent_expr& x_;
};

// Recognises a literal, a constant symbol, a label, or a negation of one of these, without
// emitting code. `pos` moves only on success, so after a failure the caller can compile the same
// elements in the usual way. A literal takes four elements, so for -5 the operand starts at pos +
// 1 and `pos` ends five further on.
std::optional<folded_constant> agent_compiler::fold_constant(int& pos) const
{
    switch (at(pos).opcode) {
    case OP_LONG: {
        const folded_constant found{at(pos + 2).longcst, check_typedef(at(pos + 1).type)};
        pos += 4;
        return found;
    }
    case OP_VAR_VALUE: {
        const symbol* sym = at(pos + 2).symbol;
        if (sym->aclass == LOC_CONST) {
            pos += 4;
            return folded_constant{sym->constant, check_typedef(sym->type)};
        }
        if (sym->aclass == LOC_LABEL) {
            pos += 4;
            return folded_constant{static_cast<longest>(sym->address), check_typedef(sym->type)};
        }
        return std::nullopt;
    }
    case UNOP_NEG: {
        int operand = pos + 1;
        std::optional<folded_constant> found = fold_constant(operand);
        if (!found)
            return std::nullopt;
        // Subtracting as unsigned wraps around, where negating the smallest signed number directly
        // would be undefined behaviour.
        found->value = static_cast<longest>(0 - static_cast<ulongest>(found->value));
        pos = operand;
        return found;
    }
    default: return std::nullopt;
    }
}

// Compiles one operand, nested operators included, and leaves `pos` on the element after it.
// Constants are folded first, so -5 becomes one pushed constant instead of a zero, a 5 and a
// subtraction.
void agent_compiler::gen_expr(int& pos, agent_value& value)
{
    check_quit();
    if (pos >= exp_.size())
        throw_formatted_error("Incomplete expression.");
    int after = pos;
    if (const std::optional<folded_constant> found = fold_constant(after)) {
        pos = after;
        ax_const_l(x_, found->value);
        value = {.kind = kind::rvalue, .type = found->value_type};
        return;
    }
    dispatch(pos, value);
}

void agent_compiler::dispatch(int& pos, agent_value& value)
{
    const int start = pos;
    const exp_opcode op = at(pos).opcode;
    if (op >= OP_EXTENDED0)
        throw_formatted_error("Unsupported operator %s (%d) in expression.", operator_name(exp_, op), op);
    // Steps over the operator's own elements, so the gen_ methods find `pos` at their first
    // operand. What is stored in the operator itself, such as a type, symbol or name, is still
    // reached through `start`.
    pos += operator_size_at(exp_, pos).length;
    const auto text = [&](int index) { return exp_.string_at(start + index); };

    switch (op) {
    case BINOP_ADD:
    case BINOP_SUB:
    case BINOP_MUL:
    case BINOP_DIV:
    case BINOP_REM:
    case BINOP_LSH:
    case BINOP_RSH:
    case BINOP_BITWISE_AND:
    case BINOP_BITWISE_IOR:
    case BINOP_BITWISE_XOR:
    case BINOP_EQUAL:
    case BINOP_NOTEQUAL:
    case BINOP_LESS:
    case BINOP_GTR:
    case BINOP_LEQ:
    case BINOP_GEQ:
    case BINOP_SUBSCRIPT: {
        agent_value first;
        gen_expr(pos, first);
        // The first operand must become a value before the code of the second is emitted.
        // Afterwards the second would lie on top, and a read or extension would hit the wrong
        // entry.
        gen_unary_conversions(first);
        gen_binary_op(op, pos, first, value);
        return;
    }
    case BINOP_LOGICAL_AND: return gen_logical_and(pos, value);
    case BINOP_LOGICAL_OR: return gen_logical_or(pos, value);
    case TERNOP_COND: return gen_conditional(pos, value);
    case BINOP_COMMA: {
        agent_value left;
        gen_expr(pos, left);
        // The left side counts only for what it collects, so it is finished here, before the code
        // of the right side, whose value is the result.
        gen_collect_value(left);
        gen_expr(pos, value);
        return;
    }
    case BINOP_REPEAT: return gen_repeat(pos, value);
    case BINOP_ASSIGN:
    case BINOP_ASSIGN_MODIFY: return gen_assign(start, pos, value);
    case OP_LONG:
        ax_const_l(x_, at(start + 2).longcst);
        value = {.kind = kind::rvalue, .type = check_typedef(at(start + 1).type)};
        return;
    case OP_VAR_VALUE: {
        const symbol* sym = at(start + 2).symbol;
        gen_var_ref(sym, value);
        // Nothing was pushed for such a variable, so going on would make later opcodes work on an
        // entry that is not there.
        if (value.optimized_out)
            throw_formatted_error("`%s' has been optimized out, cannot use", sym->print_name());
        return;
    }
    case OP_REGISTER: return gen_register(text(1), value);
    case OP_INTERNALVAR: return gen_internalvar(at(start + 1).internalvar, value);
    case UNOP_CAST: return gen_cast(at(start + 1).type, pos, value);
    case UNOP_MEMVAL: return gen_memval(at(start + 1).type, pos, value);
    case UNOP_NEG: return gen_negation(pos, value);
    case UNOP_LOGICAL_NOT:
        gen_expr(pos, value);
        gen_unary_conversions(value);
        gen_not(value);
        return;
    case UNOP_COMPLEMENT: return gen_complement(pos, value);
    case UNOP_IND:
        gen_expr(pos, value);
        gen_unary_conversions(value);
        if (!is_pointer(check_typedef(value.type)))
            throw_formatted_error("Argument of unary `*' is not a pointer.");
        gen_deref(value);
        return;
    case UNOP_ADDR: return gen_address_of(pos, value);
    case UNOP_SIZEOF: return gen_sizeof(pos, value);
    case UNOP_PLUS:
        gen_expr(pos, value);
        gen_unary_conversions(value);
        return;
    case STRUCTOP_STRUCT:
    case STRUCTOP_PTR: {
        const std::string name(text(1));
        gen_expr(pos, value);
        if (op == STRUCTOP_STRUCT)
            gen_member_access(value, name, ".", "structure or union");
        else
            gen_member_access(value, name, "->", "pointer to a structure or union");
        return;
    }
    case OP_SCOPE: return gen_aggregate_elt_ref(at(start + 1).type, text(2), value);
    case OP_THIS: return gen_this(value);
    case OP_TYPE: throw_formatted_error("Attempt to use a type name as an expression.");
    default: throw_formatted_error("Unsupported operator %s (%d) in expression.", operator_name(exp_, op), op);
    }
}

// ---- Operators

void agent_compiler::gen_logical_and(int& pos, agent_value& value)
{
    // Both sides are tested with jumps, so the second one is not run when the first is zero. The
    // layout is: first, if_goto to the second, goto false; second, if_goto to true, goto false;
    // true pushes 1 and jumps to the end; false pushes 0. Each route leaves exactly one entry.
    agent_value operand;
    gen_expr(pos, operand);
    gen_unary_conversions(operand);
    // ax_jump gives the place of a jump whose target is not known yet, and ax_label fills it in
    // once the code has grown to that point. A jump without its label would keep an unset target.
    const int to_second = ax_jump(x_, aop_if_goto);
    const int first_false = ax_jump(x_, aop_goto);
    ax_label(x_, to_second, x_.length());
    gen_expr(pos, operand);
    gen_unary_conversions(operand);
    const int to_true = ax_jump(x_, aop_if_goto);
    const int second_false = ax_jump(x_, aop_goto);
    ax_label(x_, to_true, x_.length());
    ax_const_l(x_, 1);
    const int to_end = ax_jump(x_, aop_goto);
    ax_label(x_, first_false, x_.length());
    ax_label(x_, second_false, x_.length());
    ax_const_l(x_, 0);
    ax_label(x_, to_end, x_.length());
    value = {.kind = kind::rvalue, .type = int_type()};
}

void agent_compiler::gen_logical_or(int& pos, agent_value& value)
{
    // The mirror image of gen_logical_and: a nonzero operand jumps straight to the 1, and two
    // zeros fall through to the 0. With a first operand of 7 the second is skipped and the result
    // is 1, not 7.
    agent_value operand;
    gen_expr(pos, operand);
    gen_unary_conversions(operand);
    const int first_true = ax_jump(x_, aop_if_goto);
    gen_expr(pos, operand);
    gen_unary_conversions(operand);
    const int second_true = ax_jump(x_, aop_if_goto);
    ax_const_l(x_, 0);
    const int to_end = ax_jump(x_, aop_goto);
    ax_label(x_, first_true, x_.length());
    ax_label(x_, second_true, x_.length());
    ax_const_l(x_, 1);
    ax_label(x_, to_end, x_.length());
    value = {.kind = kind::rvalue, .type = int_type()};
}

void agent_compiler::gen_conditional(int& pos, agent_value& value)
{
    // The condition is inverted so that one if_goto can skip to the third operand. Just one of the
    // two branches runs, so a single entry remains. The result takes its type from the second
    // operand; that of the third is not used.
    agent_value condition, otherwise;
    gen_expr(pos, condition);
    gen_unary_conversions(condition);
    gen_not(condition);
    const int to_else = ax_jump(x_, aop_if_goto);
    gen_expr(pos, value);
    gen_unary_conversions(value);
    const int to_end = ax_jump(x_, aop_goto);
    ax_label(x_, to_else, x_.length());
    gen_expr(pos, otherwise);
    gen_unary_conversions(otherwise);
    ax_label(x_, to_end, x_.length());
}

// Emits nothing beyond the code of the left operand. The address on the stack stays and only its
// type grows into an array, so x@3 becomes an array with index range 0 to 2 that starts at x.
void agent_compiler::gen_repeat(int& pos, agent_value& value)
{
    agent_value object;
    gen_expr(pos, object);
    if (object.kind != kind::lvalue_memory)
        throw_formatted_error("Left operand of `@' must be an object in memory.");
    // The count must be known now because it becomes part of a type, and a type cannot depend on
    // what the target computes later.
    const std::optional<folded_constant> count = fold_constant(pos);
    if (!count)
        throw_formatted_error("Right operand of `@' must be a constant, in agent expressions.");
    if (count->value_type->code() != TYPE_CODE_INT)
        throw_formatted_error("Right operand of `@' must be an integer.");
    const auto length = static_cast<std::int32_t>(count->value);
    if (length <= 0)
        throw_formatted_error("Right operand of `@' must be positive.");
    value = {.kind = kind::lvalue_memory, .type = lookup_array_range_type(object.type, 0, length - 1)};
}

// getv pushes the variable's value. When collecting, tracev also records it, so that the
// expression can be evaluated again from the trace data.
void agent_compiler::gen_tsv_read(int number, agent_value& value)
{
    ax_tsv(x_, aop_getv, number);
    if (collecting_for_trace)
        ax_tsv(x_, aop_tracev, number);
    value = {.kind = kind::rvalue, .type = builtin().builtin_long_long};
}

// The left side is taken straight from the elements and is not compiled, since an assignment needs
// the variable's number and not its value. setv leaves the stack as it is, so the assigned value
// remains as the result of the expression.
void agent_compiler::gen_assign(int start, int& pos, agent_value& value)
{
    const exp_opcode op = at(start).opcode;
    if (at(pos).opcode != OP_INTERNALVAR)
        throw_formatted_error("May only assign to trace state variables");
    const std::string name = internalvar_name(at(pos + 1).internalvar);
    pos += operator_size_at(exp_, pos).length;

    const tsv_s* variable = find_trace_state_variable(name);
    if (op == BINOP_ASSIGN) {
        gen_expr(pos, value);
        gen_unary_conversions(value);
        if (!variable)
            throw_formatted_error("$%s is not a trace state variable, may not assign to it", name);
    } else {
        if (!variable)
            throw_formatted_error("$%s is not a trace state variable, may not assign to it", name);
        agent_value current;
        // For a compound assignment the old value goes on the stack first, as the left operand.
        // With $n += 2 the code is getv, 2, add, setv. The operator is stored in the element after
        // the opcode.
        gen_tsv_read(variable->number, current);
        gen_binary_op(at(start + 1).opcode, pos, current, value);
    }
    ax_tsv(x_, aop_setv, variable->number);
    if (collecting_for_trace)
        ax_tsv(x_, aop_tracev, variable->number);
}

void agent_compiler::gen_register(std::string_view name, agent_value& value)
{
    const int regnum = user_reg_map_name_to_regnum(arch(), name);
    if (regnum == -1)
        KIV_INTERNAL_ERROR("Register $%s not available", name);
    // Numbers from here up belong to registers that the debugger computes itself, which the agent
    // has no means to read.
    if (regnum >= kivarch_num_cooked_regs(arch()))
        throw_formatted_error("'%s' is a user-register; KIV cannot yet trace user-register contents.", name);
    // No code is emitted yet. The register is read only if an rvalue is needed; a collection of
    // the register itself just marks its number.
    value = {.kind = kind::lvalue_register, .type = register_type(arch(), regnum), .reg = regnum};
}

void agent_compiler::gen_internalvar(internalvar* variable, agent_value& value)
{
    const std::string& name = internalvar_name(variable);
    // Trace state variables are looked up first, so they win over a convenience variable of the
    // same name. Another variable works only when it can produce agent code itself, and otherwise
    // ends in the error.
    if (const tsv_s* trace_variable = find_trace_state_variable(name))
        return gen_tsv_read(trace_variable->number, value);
    if (!internalvar_compile_to_agent(variable, x_, value))
        throw_formatted_error("$%s is not a trace state variable; KIV agent expressions cannot use convenience "
                              "variables.",
                              name);
}

void agent_compiler::gen_cast(type* target, int& pos, agent_value& value)
{
    gen_expr(pos, value);
    gen_unary_conversions(value);
    type* resolved = check_typedef(target);
    switch (resolved->code()) {
    case TYPE_CODE_PTR:
    case TYPE_CODE_REF:
    case TYPE_CODE_ENUM:
    case TYPE_CODE_BOOL:
    case TYPE_CODE_VOID: break;
    // Only integer targets may need code to cut or extend the number. For the kinds above, the
    // entry on the stack is kept and just gets the new type.
    case TYPE_CODE_INT: gen_int_conversion(check_typedef(value.type), resolved); break;
    case TYPE_CODE_ARRAY:
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION:
    case TYPE_CODE_FUNC: throw_formatted_error("Invalid type cast: intended type must be scalar.");
    default: throw_formatted_error("Casts to requested type are not yet implemented.");
    }
    value.type = resolved;
}

// The operand is the address, as the debugger's own evaluator takes it.
void agent_compiler::gen_memval(type* target, int& pos, agent_value& value)
{
    gen_expr(pos, value);
    gen_unary_conversions(value);
    // The operand's value is already the address on top of the stack, so naming it an
    // lvalue_memory is enough. The read comes later, with the size of the target type.
    value = {.kind = kind::lvalue_memory, .type = check_typedef(target)};
}

void agent_compiler::gen_negation(int& pos, agent_value& value)
{
    // There is no negate step here, so -x is compiled as 0 - x. The zero has to be pushed before
    // the operand, because the subtraction takes the lower entry as its left side.
    ax_const_l(x_, 0);
    agent_value zero{.kind = kind::rvalue, .type = int_type()}, operand;
    gen_expr(pos, operand);
    gen_unary_conversions(operand);
    if (is_integral(zero.type) && is_integral(operand.type))
        gen_arith_conversions(zero, operand);
    gen_int_binop(zero, operand, aop_sub, aop_sub, true, "negation", value);
}

void agent_compiler::gen_complement(int& pos, agent_value& value)
{
    gen_expr(pos, value);
    gen_unary_conversions(value);
    type* t = check_typedef(value.type);
    if (is_integral(t)) {
        type* promoted = t;
        if (t->length <= int_type()->length)
            promoted = int_type();
        else if (t->length <= builtin().builtin_unsigned_int->length)
            promoted = builtin().builtin_unsigned_int;
        gen_int_conversion(t, promoted);
        value.type = t = promoted;
    }
    if (!is_integer(t))
        throw_formatted_error("Invalid type of operand to `~'.");
    ax_simple(x_, aop_bit_not);
    gen_extend(t);
}

// An object in memory is represented by its address, so taking the address emits nothing and turns
// that same entry into a pointer value. It works only because the read has been put off until now.
// Bitfields are refused through the rvalue test, as they are loaded at once.
void agent_compiler::gen_address_of(int& pos, agent_value& value)
{
    gen_expr(pos, value);
    type* t = check_typedef(value.type);
    if (t->code() == TYPE_CODE_FUNC) {
        value = {.kind = kind::rvalue, .type = lookup_pointer_type(value.type)};
        return;
    }
    if (value.kind == kind::rvalue)
        throw_formatted_error("Operand of `&' is an rvalue, which has no address.");
    if (value.kind == kind::lvalue_register)
        throw_formatted_error("Operand of `&' is in a register, and has no address.");
    value = {.kind = kind::rvalue, .type = lookup_pointer_type(value.type)};
}

void agent_compiler::gen_sizeof(int& pos, agent_value& value)
{
    // The operand is compiled just to learn its type, then its bytes are cut off again so that the
    // target does not run it. For a 4-byte x, sizeof x leaves only the constant 4.
    const std::size_t length = x_.bytes.size();
    agent_value operand;
    gen_expr(pos, operand);
    x_.bytes.resize(length);
    ax_const_l(x_, check_typedef(operand.type)->length);
    value = {.kind = kind::rvalue, .type = int_type()};
}

// The name of the object pointer depends on the language of the function around the scope, or on
// the current language when no function is found. "this" is used when the language gives no name.
void agent_compiler::gen_this(agent_value& value)
{
    const block* b = block_for_pc(x_.scope);
    const symbol* function = b ? block_containing_function(b) : nullptr;
    const language_record* language = function ? language_record_by_number(function->language) : current_language;
    const char* name = language && language->la_this_name ? language->la_this_name : "this";
    const symbol* sym = lookup_symbol(name, b, VAR_DOMAIN).sym;
    if (!sym)
        throw_formatted_error("no `%s' found", name);
    gen_var_ref(sym, value);
    if (value.optimized_out)
        throw_formatted_error("`%s' has been optimized out, cannot use", sym->print_name());
}

// On entry the first operand is a converted value on the stack and `pos` is at the second. The
// second is compiled on top of it, then the operator consumes both and leaves one result.
void agent_compiler::gen_binary_op(exp_opcode op, int& pos, agent_value& first, agent_value& result)
{
    agent_value second;
    gen_expr(pos, second);
    gen_unary_conversions(second);
    // Brings two integers to one common type before the choice of opcode. Pointers are left alone
    // here, since pointer arithmetic scales the integer instead.
    if (is_integral(first.type) && is_integral(second.type))
        gen_arith_conversions(first, second);
    type* t1 = check_typedef(first.type);
    type* t2 = check_typedef(second.type);

    switch (op) {
    case BINOP_ADD:
        if (is_integer(t1) && is_pointer(t2)) {
            // gen_ptradd expects the pointer below and the integer on top, and 3 + p comes in the
            // opposite order.
            ax_simple(x_, aop_swap);
            return gen_ptradd(second, first, result);
        }
        if (is_pointer(t1) && is_integer(t2))
            return gen_ptradd(first, second, result);
        return gen_int_binop(first, second, aop_add, aop_add, true, "addition", result);
    case BINOP_SUB:
        if (is_pointer(t1) && is_integer(t2))
            return gen_ptrsub(first, second, result);
        if (is_pointer(t1) && is_pointer(t2))
            return gen_ptrdiff(first, second, result);
        return gen_int_binop(first, second, aop_sub, aop_sub, true, "subtraction", result);
    case BINOP_MUL: return gen_int_binop(first, second, aop_mul, aop_mul, true, "multiplication", result);
    case BINOP_DIV: return gen_int_binop(first, second, aop_div_signed, aop_div_unsigned, true, "division", result);
    case BINOP_REM: return gen_int_binop(first, second, aop_rem_signed, aop_rem_unsigned, true, "remainder", result);
    case BINOP_LSH: return gen_int_binop(first, second, aop_lsh, aop_lsh, true, "left shift", result);
    case BINOP_RSH: return gen_int_binop(first, second, aop_rsh_signed, aop_rsh_unsigned, true, "right shift", result);
    case BINOP_BITWISE_AND: return gen_int_binop(first, second, aop_bit_and, aop_bit_and, false, "bitwise and", result);
    case BINOP_BITWISE_IOR: return gen_int_binop(first, second, aop_bit_or, aop_bit_or, false, "bitwise or", result);
    case BINOP_BITWISE_XOR:
        return gen_int_binop(first, second, aop_bit_xor, aop_bit_xor, false, "bitwise exclusive-or", result);
    case BINOP_EQUAL: return gen_equality(first, second, result);
    case BINOP_NOTEQUAL: gen_equality(first, second, result); return gen_not(result);
    case BINOP_LESS: return gen_less_than(first, second, result);
    // There is only a less-than opcode, so a > b is computed as b < a by swapping the entries. In
    // the same way a <= b is the negation of b < a, and a >= b the negation of a < b.
    case BINOP_GTR: ax_simple(x_, aop_swap); return gen_less_than(first, second, result);
    case BINOP_LEQ:
        ax_simple(x_, aop_swap);
        gen_less_than(first, second, result);
        return gen_not(result);
    case BINOP_GEQ: gen_less_than(first, second, result); return gen_not(result);
    case BINOP_SUBSCRIPT: {
        if (t1->is_struct_or_union() || t2->is_struct_or_union())
            throw_formatted_error("cannot subscript requested type: cannot call user defined functions");
        if (t1->code() != TYPE_CODE_ARRAY && !is_pointer(t1)) {
            if (t1->name())
                throw_formatted_error("cannot subscript something of type `%s'", t1->name());
            throw_formatted_error("cannot subscript requested type");
        }
        if (!is_integral(t2))
            throw_formatted_error("Argument to arithmetic operation not a number or boolean.");
        // a[i] is compiled as *(a + i). An array has already become a pointer to its first
        // element, so both forms share this code, and the element is not read yet.
        gen_ptradd(first, second, result);
        return gen_deref(result);
    }
    default: KIV_INTERNAL_ERROR("gen_expr: op case sets don't match");
    }
}

// ---- Values and conversions

void agent_compiler::gen_rvalue(agent_value& value)
{
    type* t = check_typedef(value.type);
    switch (t->code()) {
    case TYPE_CODE_ARRAY:
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION:
    case TYPE_CODE_FUNC: throw_formatted_error("Value not scalar: cannot be an rvalue.");
    default: break;
    }
    switch (value.kind) {
    case kind::rvalue: break;
    case kind::lvalue_memory: gen_fetch(t); break;
    case kind::lvalue_register:
        ax_reg(x_, value.reg);
        // A register may be wider than the type of the variable in it, so the upper bits are set
        // again from the type's own width.
        gen_extend(t);
        break;
    }
    value.kind = kind::rvalue;
}

// What an operand undergoes before most operators use it. An array or a function is already
// represented by its address, so it becomes a pointer without any code. A structure or union is
// passed on unchanged, for a member access to deal with, and the rest is loaded.
void agent_compiler::gen_unary_conversions(agent_value& value)
{
    type* t = check_typedef(value.type);
    if (t->code() == TYPE_CODE_ARRAY) {
        value = {.kind = kind::rvalue, .type = lookup_pointer_type(t->target_type())};
        return;
    }
    if (t->code() == TYPE_CODE_FUNC) {
        value = {.kind = kind::rvalue, .type = lookup_pointer_type(value.type)};
        return;
    }
    if (t->is_struct_or_union())
        return;
    gen_rvalue(value);
}

void agent_compiler::gen_fetch(type* t)
{
    // Has to come before the read, which consumes the address. The quick trace leaves the address
    // in place. It is what makes the memory behind a computed value available when the expression
    // is evaluated again later.
    if (collecting_for_trace)
        ax_trace_quick(x_, static_cast<int>(t->length));
    if (t->code() == TYPE_CODE_RANGE)
        t = check_typedef(t->target_type());
    switch (t->code()) {
    case TYPE_CODE_PTR:
    case TYPE_CODE_REF:
    case TYPE_CODE_ENUM:
    case TYPE_CODE_INT:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_BOOL:
        switch (t->length) {
        case 1: ax_simple(x_, aop_ref8); break;
        case 2: ax_simple(x_, aop_ref16); break;
        case 4: ax_simple(x_, aop_ref32); break;
        case 8: ax_simple(x_, aop_ref64); break;
        default: KIV_INTERNAL_ERROR("gen_fetch: strange size");
        }
        // The ref opcodes fill the upper bits with zeros, so a signed value needs its sign spread.
        // A 2-byte -1 arrives as 65535 and becomes -1 again after an extension from 16 bits.
        if (!t->is_unsigned())
            ax_ext(x_, bits_of(t));
        return;
    default: throw_formatted_error("gen_fetch: Unsupported type code `%s'.", t->name() ? t->name() : "");
    }
}

// Re-extends a value of the type to its width.
void agent_compiler::gen_extend(type* t)
{
    const int bits = bits_of(t);
    // Stack entries are 64 bits wide, so a narrower result may carry bits that its type cannot
    // have. For a 32-bit int, 2147483647 + 1 gives 2147483648 on the stack, and extending from 32
    // bits turns it into -2147483648. At 64 bits there is nothing to adjust.
    if (bits >= 64)
        return;
    if (t->is_unsigned())
        ax_zero_extend(x_, bits);
    else
        ax_ext(x_, bits);
}

// Emits code only where the 64-bit entry would differ. Turning a 32-bit int -1 into a 32-bit
// unsigned type clears the upper half and gives 4294967295. Widening to a signed type needs
// nothing, as the entry was extended to the full width when it was loaded.
void agent_compiler::gen_int_conversion(type* from, type* to)
{
    if (to->length < from->length || (to->length == from->length && to->is_unsigned() != from->is_unsigned()))
        gen_extend(to);
    else if (to->length > from->length && to->is_unsigned())
        ax_zero_extend(x_, bits_of(to));
}

// The longer type wins, and at equal length the unsigned one does, so int with unsigned int gives
// unsigned int. On a full tie it is `b`.
type* wider_int_type(type* a, type* b)
{
    if (a->length > b->length || (a->length == b->length && a->is_unsigned() && !b->is_unsigned()))
        return a;
    return b;
}

void agent_compiler::gen_arith_conversions(agent_value& first, agent_value& second)
{
    type* t1 = check_typedef(first.type);
    type* t2 = check_typedef(second.type);
    // Including int sets a lower bound, so two operands of type char are added as int.
    type* target = wider_int_type(int_type(), wider_int_type(t1, t2));
    gen_int_conversion(t2, target);

    // The first operand lies below the second, so converting it costs two swaps. A trial run into
    // a scratch expression shows whether the conversion emits anything; when it does not, the
    // swaps are left out too.
    agent_expr scratch;
    agent_compiler trial(exp_, scratch);
    trial.gen_int_conversion(t1, target);
    if (!scratch.bytes.empty()) {
        ax_simple(x_, aop_swap);
        gen_int_conversion(t1, target);
        ax_simple(x_, aop_swap);
    }
    first.type = second.type = target;
}

// Expects both operands to have been brought to a common type, as the type of the first alone
// decides between the signed and the unsigned opcode and becomes the type of the result.
void agent_compiler::gen_int_binop(agent_value& first, const agent_value& second, agent_opcode signed_op,
                                   agent_opcode unsigned_op, bool reextend, const char* name, agent_value& result)
{
    type* t1 = check_typedef(first.type);
    if (!is_integer(t1) || !is_integer(check_typedef(second.type)))
        throw_formatted_error("Invalid combination of types in %s.", name);
    ax_simple(x_, t1->is_unsigned() ? unsigned_op : signed_op);
    // Arithmetic can spill past the width of the type. The bitwise operators pass false because
    // they give a properly extended result for properly extended operands, and comparisons because
    // they give 0 or 1.
    if (reextend)
        gen_extend(t1);
    result = {.kind = kind::rvalue, .type = first.type};
}

void agent_compiler::gen_equality(agent_value& first, const agent_value& second, agent_value& result)
{
    // One pointer is enough to take this path, which compares the whole entries. It skips the
    // check that both operands are integers, so a pointer can be compared with a literal 0.
    if (is_pointer(check_typedef(first.type)) || is_pointer(check_typedef(second.type)))
        ax_simple(x_, aop_equal);
    else
        gen_int_binop(first, second, aop_equal, aop_equal, false, "equal", result);
    result = {.kind = kind::rvalue, .type = int_type()};
}

void agent_compiler::gen_less_than(agent_value& first, const agent_value& second, agent_value& result)
{
    // Addresses compare as unsigned, so one in the upper half of the address space is greater than
    // one in the lower half. Integers follow their common type.
    if (is_pointer(check_typedef(first.type)) || is_pointer(check_typedef(second.type)))
        ax_simple(x_, aop_less_unsigned);
    else
        gen_int_binop(first, second, aop_less_signed, aop_less_unsigned, false, "less than", result);
    result = {.kind = kind::rvalue, .type = int_type()};
}

void agent_compiler::gen_not(agent_value& value)
{
    type* t = check_typedef(value.type);
    if (!is_integer(t) && !is_pointer(t))
        throw_formatted_error("Invalid type of operand to `!'.");
    // Turns zero into 1 and other values into 0, so the result is an int whatever the operand was.
    // The comparisons above rely on this to be inverted.
    ax_simple(x_, aop_log_not);
    value.type = int_type();
}

// Works on the top entry, which is an element count for a multiplication or a distance in bytes
// for a division. An element of one byte would scale by 1, so no code is emitted.
void agent_compiler::gen_scale_by_element(agent_opcode op, type* pointer_type)
{
    const std::uint32_t element = check_typedef(check_typedef(pointer_type)->target_type())->length;
    if (element == 1)
        return;
    ax_const_l(x_, element);
    ax_simple(x_, op);
}

// Needs the pointer below and the offset on top, since only the top entry is scaled. For a pointer
// to 4-byte elements, p + 3 emits 3, 4, mul, add and so moves by 12 bytes.
void agent_compiler::gen_ptradd(agent_value& pointer, const agent_value& offset, agent_value& result)
{
    type* t = check_typedef(pointer.type);
    KIV_ASSERT(is_pointer(t) || t->code() == TYPE_CODE_ARRAY);
    KIV_ASSERT(is_integral(offset.type));
    gen_scale_by_element(aop_mul, t);
    ax_simple(x_, aop_add);
    // The length of an array type is that of the whole array, so the width of an address comes
    // from the generic data pointer there.
    gen_extend(t->code() == TYPE_CODE_ARRAY ? builtin().builtin_data_pointer : t);
    result = {.kind = kind::rvalue, .type = pointer.type};
}

void agent_compiler::gen_ptrsub(agent_value& pointer, const agent_value& offset, agent_value& result)
{
    type* t = check_typedef(pointer.type);
    KIV_ASSERT(is_pointer(t));
    KIV_ASSERT(is_integral(offset.type));
    gen_scale_by_element(aop_mul, t);
    ax_simple(x_, aop_sub);
    gen_extend(t);
    result = {.kind = kind::rvalue, .type = pointer.type};
}

// A negative difference must stay negative, so the division is signed.
void agent_compiler::gen_ptrdiff(agent_value& first, const agent_value& second, agent_value& result)
{
    type* t1 = check_typedef(first.type);
    type* t2 = check_typedef(second.type);
    KIV_ASSERT(is_pointer(t1) && is_pointer(t2));
    if (check_typedef(t1->target_type())->length != check_typedef(t2->target_type())->length)
        throw_formatted_error("First argument of `-' is a pointer, but second argument is neither\n"
                              "an integer nor a pointer of the same type.");
    // The byte distance is computed first and then divided. With 4-byte elements, 0x1000 - 0x1010
    // gives -16 and then -4 elements.
    ax_simple(x_, aop_sub);
    gen_scale_by_element(aop_div_signed, t1);
    result = {.kind = kind::rvalue, .type = builtin().builtin_long};
}

// Emits nothing: the pointer's value on the stack simply counts as the address of an object from
// now on. The read follows when the object's value is wanted, which lets &*p and (*p).x do without
// a read of *p.
void agent_compiler::gen_deref(agent_value& value)
{
    type* t = check_typedef(value.type);
    if (!is_pointer(t) && t->code() != TYPE_CODE_ARRAY)
        KIV_INTERNAL_ERROR("gen_deref: expected a pointer");
    type* target = check_typedef(t->target_type());
    if (target->code() == TYPE_CODE_VOID)
        throw_formatted_error("Attempt to dereference a generic pointer.");
    // A function has no contents to load. It stays an rvalue, so its address is passed on as it
    // is.
    value = {.kind = target->code() == TYPE_CODE_FUNC ? kind::rvalue : kind::lvalue_memory, .type = target};
}

// A positive distance shifts left, a negative one right, and zero emits nothing. The right shift
// brings in zeros; gen_bitfield_ref restores the sign at the end.
void agent_compiler::gen_shift_by(int distance)
{
    if (distance > 0) {
        ax_const_l(x_, distance);
        ax_simple(x_, aop_lsh);
    } else if (distance < 0) {
        ax_const_l(x_, -distance);
        ax_simple(x_, aop_rsh_unsigned);
    }
}

// A negative offset is emitted as a subtraction of its size, so -4 becomes 4, sub instead of the
// addition of a negative constant.
void agent_compiler::gen_add_offset(longest offset)
{
    if (offset > 0) {
        ax_const_l(x_, offset);
        ax_simple(x_, aop_add);
    } else if (offset < 0) {
        ax_const_l(x_, -offset);
        ax_simple(x_, aop_sub);
    }
}

void agent_compiler::gen_frame_base()
{
    // Which register the frame's variables are measured from, and at what distance, can depend on
    // the address, so the answer is valid for `scope` only.
    const register_and_offset base = kivarch_virtual_frame_pointer(arch(), x_.scope);
    ax_reg(x_, base.regnum);
    gen_add_offset(base.offset);
}

// ---- Variables

void agent_compiler::gen_var_ref(const symbol* sym, agent_value& value)
{
    // Starts as an rvalue, which fits the classes that push a constant or a code address. Those
    // that push the address of an object change the kind below.
    value = {.kind = kind::rvalue, .type = check_typedef(sym->type)};
    switch (sym->aclass) {
    case LOC_CONST: ax_const_l(x_, sym->constant); return;
    case LOC_STATIC:
        ax_const_l(x_, sym->address);
        value.kind = kind::lvalue_memory;
        return;
    case LOC_REGISTER:
        value.kind = kind::lvalue_register;
        value.reg = sym->register_ops->register_number(sym, arch());
        return;
    case LOC_ARG:
    case LOC_LOCAL:
        // A variable in the frame is found from the frame base plus its own offset. With a base of
        // register + 8 and an offset of -4, the code adds 8 and then subtracts 4.
        gen_frame_base();
        gen_add_offset(sym->constant);
        value.kind = kind::lvalue_memory;
        return;
    case LOC_REF_ARG:
        gen_frame_base();
        gen_add_offset(sym->constant);
        // The frame slot holds a pointer to the argument, not the argument. This read replaces the
        // slot's address by that pointer and, when collecting, records the pointer as well,
        // without which the argument could not be found again later.
        gen_fetch(builtin().builtin_data_pointer);
        value.kind = kind::lvalue_memory;
        return;
    case LOC_REGPARM_ADDR:
        // The register contains the address of the argument, so its value is pushed at once,
        // unlike LOC_REGISTER, where the register is the variable.
        ax_reg(x_, sym->register_ops->register_number(sym, arch()));
        value.kind = kind::lvalue_memory;
        return;
    case LOC_TYPEDEF: throw_formatted_error("Cannot compute value of typedef `%s'.", sym->print_name());
    case LOC_LABEL: ax_const_l(x_, sym->address); return;
    case LOC_BLOCK: ax_const_l(x_, sym->function_block->start); return;
    case LOC_CONST_BYTES: KIV_INTERNAL_ERROR("gen_var_ref: LOC_CONST_BYTES symbols are not supported");
    case LOC_UNRESOLVED: {
        const minimal_symbol* found = lookup_minimal_symbol(sym->name);
        if (!found)
            throw_formatted_error("Couldn't resolve symbol `%s'.", sym->print_name());
        ax_const_l(x_, found->address);
        value.kind = kind::lvalue_memory;
        return;
    }
    // Pushes nothing and throws nothing, so a caller must test the flag before using the stack.
    // Named variables give an error then, while the collection of static members skips them.
    case LOC_OPTIMIZED_OUT: value.optimized_out = true; return;
    case LOC_COMPUTED:
        // Such a symbol describes its place by a computation of its own, so it emits the code and
        // fills in `value` itself. Without that function it ends in the error below.
        if (sym->ops && sym->ops->tracepoint_ref) {
            sym->ops->tracepoint_ref(sym, arch(), x_, value);
            return;
        }
        [[fallthrough]];
    default: throw_formatted_error("Cannot find value of botched symbol `%s'.", sym->print_name());
    }
}

// ---- Aggregates

void agent_compiler::gen_member_access(agent_value& value, std::string_view name, const char* op_text,
                                       const char* description)
{
    // Follows as many pointers as there are, for "." as well as for "->", so both operators accept
    // a structure or a pointer to one. Each round loads the pointer and takes its value as the
    // next address.
    while (is_pointer(check_typedef(value.type))) {
        gen_rvalue(value);
        gen_deref(value);
    }
    type* t = check_typedef(value.type);
    if (!t->is_struct_or_union())
        throw_formatted_error("The left operand of `%s' is not a %s.", op_text, description);
    // Members are found by adding to an address, and a structure in a register has none.
    if (value.kind != kind::lvalue_memory)
        throw_formatted_error("Structure does not live in memory.");
    if (!gen_member_ref(value, name, 0, t))
        throw_formatted_error("Couldn't find member named `%s' in struct/union/class `%s'", name,
                              t->tagname() ? t->tagname()
                              : t->name()  ? t->name()
                                           : "");
}

// Looks through the type's own members first and then, recursively, through its bases, so a member
// hides one of the same name in a base. `byte_offset` sums the positions of the bases on the way.
// No code is emitted until the member is found, so a failed search leaves the bytecode as it was.
bool agent_compiler::gen_member_ref(agent_value& value, std::string_view name, int byte_offset, type* t)
{
    t = check_typedef(t);
    const int bases = t->n_baseclasses();
    // The base classes come first in the list of fields, so stopping at `bases` leaves them to the
    // second loop.
    for (int i = t->nfields() - 1; i >= bases; --i) {
        const field& member = t->fields()[i];
        if (member.name_or_empty() != name)
            continue;
        if (field_is_static(member)) {
            gen_static_member(member, value);
            if (value.optimized_out)
                throw_formatted_error("static field `%s' has been optimized out, cannot use", name);
        } else if (member.bitsize != 0) {
            // Bit positions are counted from the start of the outermost object, whose address is
            // on the stack.
            const int start = byte_offset * 8 + member.bitpos();
            gen_bitfield_ref(member.type, start, start + static_cast<int>(member.bitsize), value);
        } else {
            // One addition covers the whole path: a member at bit 32 of a base that starts at bit
            // 64 lies 8 + 4 = 12 bytes in.
            gen_add_offset(byte_offset + member.bitpos() / 8);
            value = {.kind = kind::lvalue_memory, .type = check_typedef(member.type)};
        }
        return true;
    }
    for (int i = 0; i < bases; ++i) {
        const field& base = t->fields()[i];
        if (gen_member_ref(value, name, byte_offset + base.bitpos() / 8, base.type))
            return true;
    }
    return false;
}

// Loads a bitfield in pieces, since it need not fill or be aligned to a unit that the agent can
// read. `start` and `end` are bits from the address on the stack. Each piece is shifted into its
// place in the result, the pieces are combined, and the extension at the end removes the
// neighbouring bits.
void agent_compiler::gen_bitfield_ref(type* field_type, int start, int end, agent_value& value)
{
    if (end - start > 128)
        KIV_INTERNAL_ERROR("gen_bitfield_ref: bitfield too wide");
    // Widens the range to whole bytes: bits 4 to 24 become 0 to 24, and bits 3 to 13 become 0 to
    // 16.
    const int bound_start = start & ~7;
    const int bound_end = (end + 7) & ~7;
    const bool big_endian = kivarch_byte_order(arch()) == byte_order::big;
    int offset = bound_start;
    int fragments = 0;
    // Takes the larger units first and skips those that would reach past the last byte, so bytes
    // outside the field's range are not touched. Bits 0 to 24 are read as 16 bits at byte 0 and 8
    // bits at byte 2.
    for (const auto& [op, size] : {std::pair{aop_ref64, 64}, {aop_ref32, 32}, {aop_ref16, 16}, {aop_ref8, 8}}) {
        if (offset + size > bound_end)
            continue;
        const bool last = offset + size == bound_end;
        // A read consumes the address, so a copy is kept for the next piece. The swap further down
        // brings that copy back above the piece just loaded. The last piece needs neither, which
        // leaves only the pieces on the stack.
        if (!last)
            ax_simple(x_, aop_dup);
        gen_add_offset(offset / 8);
        if (collecting_for_trace)
            ax_trace_quick(x_, size / 8);
        ax_simple(x_, op);
        // For a field at bits 4 to 24 on a little-endian target, the 16-bit piece moves right by 4
        // and the 8-bit one left by 12. On a big-endian target the first piece is the more
        // significant one: it moves left by 8 and the second stays.
        gen_shift_by(big_endian ? end - (offset + size) : offset - start);
        if (!last)
            ax_simple(x_, aop_swap);
        offset += size;
        ++fragments;
    }
    // Joining n pieces takes n - 1 operations, and none when one read covered the field.
    for (int i = 1; i < fragments; ++i)
        ax_simple(x_, aop_bit_or);
    type* t = check_typedef(field_type);
    if (t->is_unsigned())
        ax_zero_extend(x_, end - start);
    else
        ax_ext(x_, end - start);
    value = {.kind = kind::rvalue, .type = t};
}

void agent_compiler::gen_static_member(const field& member, agent_value& value)
{
    // A static member is independent of the object: it has either a fixed address in the debug
    // information or a linkage name under which its variable is looked up.
    if (member.location_kind() == field_location_kind::physaddr) {
        ax_const_l(x_, member.physaddr());
        value = {.kind = kind::lvalue_memory, .type = check_typedef(member.type)};
        return;
    }
    if (const symbol* sym = lookup_symbol(member.physname(), nullptr, VAR_DOMAIN).sym) {
        gen_var_ref(sym, value);
        return;
    }
    // No variable was found, so nothing is pushed. The flag leaves it to the caller whether that
    // is an error or something to skip.
    value = {.kind = kind::rvalue, .type = check_typedef(member.type), .optimized_out = true};
}

bool agent_compiler::gen_namespace_member(type* t, std::string_view name, agent_value& value)
{
    const char* space = t->tagname() ? t->tagname() : t->name();
    // A member of space A named b is looked up as "A::b". A space without a name adds no prefix.
    const std::string qualified = space && *space ? string_printf("%s::%s", space, name) : std::string(name);
    const symbol* sym = lookup_symbol(qualified, block_for_pc(x_.scope), VAR_DOMAIN).sym;
    // Not finding it is reported by the return value, so that each caller can word its own error
    // before any code is emitted.
    if (!sym)
        return false;
    gen_var_ref(sym, value);
    if (value.optimized_out)
        throw_formatted_error("`%s' has been optimized out, cannot use", sym->print_name());
    return true;
}

// Handles A::b, where no object is given. Only a static member or a symbol declared inside A has a
// place of its own; an ordinary member is an error, as there is no address to add its offset to.
void agent_compiler::gen_aggregate_elt_ref(type* t, std::string_view name, agent_value& value)
{
    type* resolved = check_typedef(t);
    if (resolved->is_struct_or_union()) {
        const int bases = resolved->n_baseclasses();
        for (int i = resolved->nfields() - 1; i >= bases; --i) {
            const field& member = resolved->fields()[i];
            if (member.name_or_empty() != name)
                continue;
            if (field_is_static(member)) {
                gen_static_member(member, value);
                if (value.optimized_out)
                    throw_formatted_error("static field `%s' has been optimized out, cannot use", name);
                return;
            }
            if (member.bitsize != 0)
                throw_formatted_error("pointers to bitfield members not allowed");
            throw_formatted_error("Cannot reference non-static field \"%s\"", name);
        }
        // The name is not among the type's own fields, but it may still be another symbol in its
        // scope, which is stored under the qualified name.
        if (!gen_namespace_member(resolved, name, value))
            throw_formatted_error("There is no field named %s", name);
        return;
    }
    if (resolved->code() == TYPE_CODE_NAMESPACE) {
        if (!gen_namespace_member(resolved, name, value))
            throw_formatted_error("No symbol \"%s\" in namespace \"%s\".", name,
                                  resolved->tagname() ? resolved->tagname() : resolved->name());
        return;
    }
    KIV_INTERNAL_ERROR("non-aggregate type in gen_aggregate_elt_ref");
}

// ---- Collection

bool collects_string(const agent_value& value)
{
    // Zero means that no string collection was asked for.
    if (string_collect_limit == 0)
        return false;
    type* t = check_typedef(value.type);
    // Only pointers qualify. A character array is collected by its own length, but a pointer alone
    // would record the address and not the text.
    return is_pointer(t) && c_textual_element_type(check_typedef(t->target_type()), 0);
}

// Ends the code of a value by recording it and taking its entry off the stack. What is recorded
// depends on the kind: the bytes for an object in memory, the register number for a register. For
// a computed value the reads behind it have recorded their bytes already, so the result is merely
// dropped.
void agent_compiler::gen_collect_value(agent_value& value)
{
    if (!collecting_for_trace) {
        ax_simple(x_, aop_pop);
        return;
    }
    const bool as_string = collects_string(value);
    switch (value.kind) {
    case kind::rvalue:
        if (as_string) {
            // tracenz takes the address and a limit, and records bytes up to a zero byte or that
            // limit. The rvalue on the stack is the address of the text.
            ax_const_l(x_, string_collect_limit);
            ax_simple(x_, aop_tracenz);
        } else {
            ax_simple(x_, aop_pop);
        }
        break;
    case kind::lvalue_memory:
        // trace consumes the address along with the length, and the string still needs it, so a
        // copy is kept below.
        if (as_string)
            ax_simple(x_, aop_dup);
        ax_const_l(x_, check_typedef(value.type)->length);
        ax_simple(x_, aop_trace);
        if (as_string) {
            // Reads the pointer through the kept address. The pointer itself was recorded just
            // before, so text and pointer are both available later.
            ax_simple(x_, aop_ref32);
            ax_const_l(x_, string_collect_limit);
            ax_simple(x_, aop_tracenz);
        }
        break;
    case kind::lvalue_register:
        // A register is collected through a mark in the expression and not by an opcode, so
        // nothing is on the stack that would have to be removed.
        agent_expr_mark_register(x_, value.reg);
        if (as_string) {
            ax_reg(x_, value.reg);
            ax_const_l(x_, string_collect_limit);
            ax_simple(x_, aop_tracenz);
        }
        break;
    }
    // Recording the object's bytes does not include its static members, which lie elsewhere. They
    // are added so that the whole object can be shown later.
    type* t = check_typedef(value.type);
    if (t->is_struct_or_union())
        collect_static_members(t);
}

// Goes through the type's own static members and then those of its bases. Each one is pushed and
// recorded in turn, so the stack ends as it began. The host stack is checked because the depth
// follows the inheritance in the debugged program.
void agent_compiler::collect_static_members(type* t)
{
    check_host_stack();
    t = check_typedef(t);
    const int bases = t->n_baseclasses();
    for (int i = t->nfields() - 1; i >= bases; --i) {
        const field& member = t->fields()[i];
        if (!field_is_static(member))
            continue;
        agent_value value;
        gen_static_member(member, value);
        // A missing static member must not stop the collection of the rest, unlike one that the
        // user named, which is an error.
        if (value.optimized_out)
            continue;
        if (value.kind == kind::lvalue_memory) {
            ax_const_l(x_, check_typedef(value.type)->length);
            ax_simple(x_, aop_trace);
        } else if (value.kind == kind::lvalue_register) {
            agent_expr_mark_register(x_, value.reg);
        }
    }
    for (int i = 0; i < bases; ++i)
        collect_static_members(t->fields()[i].type);
}

agent_expr_ptr start_expression(kivarch* arch, core_addr scope, bool collecting)
{
    // The flag is global and keeps its setting after the compile, until the next start. It has to
    // be set before any code is generated, since gen_fetch and the other readers look at it as
    // they emit.
    collecting_for_trace = collecting;
    return new_agent_expr(arch, scope);
}

} // namespace

// Appends to bytecode that already exists: no end opcode is added and the collecting flag is not
// touched, so the mode set last applies. The result may still be an address or a register.
void gen_expr(const expression& exp, agent_expr& code, agent_value& result)
{
    int pos = 0;
    agent_compiler(exp, code).gen_expr(pos, result);
}

// Brings the result of gen_expr to a value on the stack. The empty expression just supplies what
// the constructor needs, as this conversion reads no elements.
void require_rvalue(agent_expr& code, agent_value& result)
{
    const expression none{.arch = code.architecture};
    agent_compiler(none, code).gen_rvalue(result);
}

// The result is not loaded at the end: gen_collect_value records it as an object, so whole
// structures and arrays can be collected as well as scalars.
agent_expr_ptr compile_trace_expression(core_addr scope, const expression& exp)
{
    agent_expr_ptr x = start_expression(exp.arch, scope, true);
    agent_compiler compiler(exp, *x);
    agent_value value;
    int pos = 0;
    compiler.gen_expr(pos, value);
    compiler.gen_collect_value(value);
    ax_simple(*x, aop_end);
    return x;
}

// Starts from a symbol instead of a parsed expression, so the expression handed to the compiler is
// empty. The result is null when the variable has been optimized out, which callers must test for.
agent_expr_ptr compile_trace_variable(core_addr scope, kivarch* arch, const symbol* sym)
{
    agent_expr_ptr x = start_expression(arch, scope, true);
    const expression none{.arch = arch};
    agent_compiler compiler(none, *x);
    agent_value value;
    compiler.gen_var_ref(sym, value);
    if (value.optimized_out)
        return nullptr;
    compiler.gen_collect_value(value);
    ax_simple(*x, aop_end);
    return x;
}

agent_expr_ptr compile_trace_return_address(core_addr scope, kivarch* arch)
{
    agent_expr_ptr x = start_expression(arch, scope, true);
    const expression none{.arch = arch};
    agent_compiler compiler(none, *x);
    agent_value value;
    // How to find the return address is known to the architecture, which emits the code and
    // describes the result in `value`. From there it is collected like any other value.
    kivarch_gen_return_address(arch, x.get(), &value, scope);
    compiler.gen_collect_value(value);
    ax_simple(*x, aop_end);
    return x;
}

// The final conversion leaves the value on the stack for the agent to take as the result. A
// structure or array as the whole expression is therefore an error here, while
// compile_trace_expression accepts it.
agent_expr_ptr compile_eval_expression(core_addr scope, const expression& exp)
{
    agent_expr_ptr x = start_expression(exp.arch, scope, false);
    agent_compiler compiler(exp, *x);
    agent_value value;
    int pos = 0;
    compiler.gen_expr(pos, value);
    compiler.gen_rvalue(value);
    ax_simple(*x, aop_end);
    return x;
}

std::unique_ptr<agent_expr> gen_condition_bytecode(core_addr scope, const expression& condition)
{
    return compile_eval_expression(scope, condition);
}

std::unique_ptr<agent_expr> gen_printf_bytecode(core_addr scope, kivarch* arch, std::string_view format,
                                                std::span<const expression* const> arguments)
{
    if (format.size() > ax_string_max_length)
        throw_formatted_error("Format string too long for agent printf (%d characters, at most %d).", format.size(),
                              ax_string_max_length);
    agent_expr_ptr x = start_expression(arch, scope, false);
    // The last argument is compiled first, so that the first one ends up nearest the top. For two
    // arguments a and b the code is b, a, 0, 0, printf, followed by the count 2 and the format.
    for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument) {
        agent_compiler compiler(**argument, *x);
        agent_value value;
        int pos = 0;
        compiler.gen_expr(pos, value);
        // Each argument must leave exactly one entry, as the agent finds them by the count alone.
        compiler.gen_rvalue(value);
    }
    ax_const_l(*x, 0); // the channel
    ax_const_l(*x, 0); // the function
    ax_simple(*x, aop_printf);
    // The count is written as a single byte right after the opcode, with the format behind it.
    // Both are operands in the bytecode and not stack entries, so this order has to be kept.
    ax_raw_byte(*x, static_cast<byte>(arguments.size()));
    ax_string(*x, format);
    ax_simple(*x, aop_end);
    return x;
}

} // namespace kiv
