// DWARF location expressions compiled to agent bytecode, so that a tracepoint can find a variable on the target by
// itself. The agent's numbers are 64 bits wide, so operands narrower than that are sign-extended to the address width
// where DWARF's arithmetic would have treated them as signed.
#include "trace/dwarf_translation.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "common/errors.h"
#include "common/stack_guard.h"
#include "dwarf/die_services.h"
#include "dwarf/expression.h"
#include "dwarf/frame_program.h"
#include "dwarf/location.h"
#include "dwarf/operations.h"
#include "dwarf/unit.h"
#include "symtab/block.h"
#include "symtab/symbol.h"
#include "trace/agent_expr.h"
#include "trace/module.h"
#include "utility/dwarf_constants.h"

#include <initializer_list>
#include <vector>

namespace kiv {

namespace {

constexpr int deepest_nesting = 32; // of frame bases and called procedures

class dwarf_to_agent {
public:
    dwarf_to_agent(agent_expr& x, agent_value& value, kivarch* arch, unsigned addr_size, dwarf2_per_cu* unit, int depth)
        : x_(x), value_(value), arch_(arch), addr_size_(addr_size), unit_(unit), depth_(depth)
    {}

    void compile(std::span<const byte> expression)
    {
        check_host_stack();
        if (depth_ > deepest_nesting)
            throw_formatted_error("DWARF expression nested too deeply to be translated to an agent expression");
        labels_.assign(expression.size() + 1, -1);
        value_.kind = agent_value_kind::lvalue_memory;
        byte_cursor in(expression, kivarch_byte_order(arch_));
        while (!in.at_end()) {
            check_quit();
            labels_[in.offset()] = x_.length();
            // What a piece leaves is a value; the operations of the next piece start again from an address.
            if (in.offset() == last_piece_end_ && in.peek() != DW_OP_piece && in.peek() != DW_OP_bit_piece)
                value_.kind = agent_value_kind::lvalue_memory;
            translate(in);
        }
        labels_[expression.size()] = x_.length(); // a jump to the end goes to the end of the bytecode
        for (const auto& [target, patch] : jumps_) {
            if (target < 0 || target >= static_cast<longest>(labels_.size()) || labels_[target] == -1)
                throw_formatted_error("invalid label");
            ax_label(x_, patch, labels_[target]);
        }
    }

private:
    int bits() const { return static_cast<int>(addr_size_ * 8); }

    void ext() { ax_ext(x_, bits()); }

    void ext_both()
    {
        ext();
        ax_simple(x_, aop_swap);
        ext();
    }

    int translate_register(ulongest dwarf_reg) const
    {
        const std::optional<int> regnum = dwarf_reg_to_regnum(arch_, static_cast<longest>(dwarf_reg));
        if (!regnum || *regnum < 0)
            throw_formatted_error("Unable to access DWARF register number %d", static_cast<longest>(dwarf_reg));
        return *regnum;
    }

    static void check_piece_follows(const byte_cursor& in, const char* operation)
    {
        if (!in.at_end() && in.peek() != DW_OP_piece && in.peek() != DW_OP_bit_piece)
            throw_formatted_error("DWARF-2 expression error: `%s' operations must be used either alone or in "
                                  "conjunction with DW_OP_piece or DW_OP_bit_piece.",
                                  operation);
    }

    void dereference(std::size_t size, const char* operation)
    {
        switch (size) {
        case 1: ax_simple(x_, aop_ref8); break;
        case 2: ax_simple(x_, aop_ref16); break;
        case 4: ax_simple(x_, aop_ref32); break;
        case 8: ax_simple(x_, aop_ref64); break;
        default: throw_formatted_error("Unsupported size %d in %s", size, operation);
        }
    }

    void jump_to(agent_opcode op, const byte_cursor& in, longest distance)
    {
        const int patch = ax_jump(x_, op);
        jumps_.push_back({static_cast<longest>(in.offset()) + distance, patch});
    }

    // The frame base of the function at the scope goes on the stack.
    void frame_base()
    {
        const block* b = block_for_pc(x_.scope);
        if (!b)
            throw_formatted_error("No block found for address");
        const symbol* function = block_containing_noninlined_function(b);
        if (!function)
            throw_formatted_error("No function found for block");
        const std::span<const byte> base = func_frame_base_block(function, x_.scope);
        agent_value base_value;
        dwarf_to_agent(x_, base_value, arch_, addr_size_, unit_, depth_ + 1).compile(base);
        // A base named by a register, as clang gives it, is that register's contents.
        if (base_value.kind == agent_value_kind::lvalue_register)
            ax_reg(x_, base_value.reg);
    }

    void call_frame_cfa()
    {
        const dwarf2_fde* fde = dwarf2_frame_find_fde(x_.scope);
        if (!fde)
            throw_formatted_error("Could not compute CFA; needed to translate this expression");
        cfi_state state(*fde, arch_, x_.scope);
        state.run_to(x_.scope);
        const cfi_rule_set& rules = state.rules();
        switch (rules.cfa_rule) {
        case CFA_RULE_REG_OFFSET:
            ax_reg(x_, translate_register(static_cast<ulongest>(rules.cfa_reg)));
            if (const longest offset = state.cfa_displacement(); offset != 0) {
                ax_const_l(x_, offset);
                ax_simple(x_, aop_add);
            }
            break;
        case CFA_RULE_EXPRESSION: {
            agent_value cfa;
            dwarf_to_agent(x_, cfa, arch_, fde->cie->address_size ? fde->cie->address_size : addr_size_, nullptr,
                           depth_ + 1)
                .compile(rules.cfa_expression);
            if (cfa.kind == agent_value_kind::lvalue_register)
                ax_reg(x_, cfa.reg);
            break;
        }
        default: throw_formatted_error("Unknown CFA rule.");
        }
    }

    void call(ulongest die)
    {
        if (!unit_)
            untranslatable(DW_OP_call4);
        const core_addr scope = x_.scope;
        const std::span<const byte> procedure =
            dwarf_procedure_block(*unit_, static_cast<std::uint32_t>(die), [scope] { return scope; });
        dwarf_to_agent(x_, value_, arch_, addr_size_, unit_, depth_ + 1).compile(procedure);
    }

    // A piece of a register or of a computed number is SIZE of its bits, OFFSET bits above its least significant
    // end, whatever the order of bits in memory: what lies above and below it must not reach the other pieces.
    void keep_low_bits(ulongest offset, ulongest size, ulongest width)
    {
        if (offset > 64 || offset + size > 64)
            throw_formatted_error("Expression pieces exceed word size");
        if (offset > 0) {
            ax_const_l(x_, static_cast<longest>(offset));
            ax_simple(x_, aop_rsh_unsigned);
        }
        if (offset + size < width)
            ax_zero_extend(x_, static_cast<int>(size));
    }

    void piece(byte_cursor& in, std::size_t op_start, ulongest size, ulongest offset)
    {
        if (op_start == 0 || op_start == last_piece_end_)
            throw_formatted_error("Cannot translate empty pieces to agent expressions");
        if (size > 64 || bits_collected_ + size > 64)
            throw_formatted_error("Expression pieces exceed word size");
        const bool big_endian_bits = kivarch_bits_big_endian(arch_);
        switch (value_.kind) {
        case agent_value_kind::lvalue_register:
            ax_reg(x_, value_.reg);
            keep_low_bits(offset, size, 8 * static_cast<ulongest>(register_size(arch_, value_.reg)));
            break;
        case agent_value_kind::lvalue_memory: {
            // A piece that starts OFFSET bits into the memory: its whole bytes move the address, and the bits that
            // remain are shifted out of what is read, from the top of it where bits are numbered from the top.
            if (offset >= 8) {
                ax_const_l(x_, static_cast<longest>(offset / 8));
                ax_simple(x_, aop_add);
            }
            const ulongest skipped = offset % 8;
            if (skipped + size > 64)
                throw_formatted_error("Expression pieces exceed word size");
            if (collecting_for_trace)
                ax_trace_quick(x_, static_cast<int>((skipped + size + 7) / 8));
            std::size_t width = 8;
            while (width < skipped + size)
                width *= 2;
            dereference(width / 8, "DW_OP_piece");
            const ulongest below = big_endian_bits ? width - skipped - size : skipped;
            if (below > 0) {
                ax_const_l(x_, static_cast<longest>(below));
                ax_simple(x_, aop_rsh_unsigned);
            }
            if (below + size < width)
                ax_zero_extend(x_, static_cast<int>(size));
            break;
        }
        case agent_value_kind::rvalue: keep_low_bits(offset, size, 64); break;
        }
        if (bits_collected_ > 0) {
            if (big_endian_bits) {
                ax_simple(x_, aop_swap);
                ax_const_l(x_, static_cast<longest>(size));
                ax_simple(x_, aop_lsh);
            } else {
                ax_const_l(x_, static_cast<longest>(bits_collected_));
                ax_simple(x_, aop_lsh);
            }
            ax_simple(x_, aop_bit_or);
        }
        bits_collected_ += size;
        value_.kind = agent_value_kind::rvalue;
        last_piece_end_ = in.offset();
    }

    [[noreturn]] static void untranslatable(unsigned op)
    {
        if (const char* name = dwarf_op_name(op))
            throw_formatted_error("DWARF operator %s cannot be translated to an agent expression", name);
        throw_formatted_error("Unknown DWARF operator 0x%02x cannot be translated to an agent expression", op);
    }

    void translate(byte_cursor& in)
    {
        const std::size_t op_start = in.offset();
        const unsigned code = in.u8();
        const dwarf_op_row* row = dwarf_op_row_of(code);
        // The rest are refused before their operands are read.
        if (!row || row->runner != dwarf_op_runner::agent)
            untranslatable(code);
        const dwarf_operation op = read_dwarf_operands(code, *row, in, {.address = addr_size_});
        switch (row->operands) {
        case dwarf_operands::literal: ax_const_l(x_, static_cast<longest>(op.number)); return;
        case dwarf_operands::register_in_code:
            check_piece_follows(in, "DW_OP_regx");
            value_.kind = agent_value_kind::lvalue_register;
            value_.reg = translate_register(op.number);
            return;
        case dwarf_operands::register_in_code_offset: register_plus(op.number, op.signed_second()); return;
        default: break;
        }
        switch (code) {
        case DW_OP_addr: {
            const bool for_tls = !in.at_end() && in.peek() == DW_OP_GNU_push_tls_address;
            const ulongest address = for_tls || !unit_ ? op.number : op.number + per_cu_text_offset(*unit_);
            ax_const_l(x_, static_cast<longest>(address));
            return;
        }
        case DW_OP_const1u:
        case DW_OP_const2u:
        case DW_OP_const4u:
        case DW_OP_const8u:
        case DW_OP_constu:
        case DW_OP_const1s:
        case DW_OP_const2s:
        case DW_OP_const4s:
        case DW_OP_const8s:
        case DW_OP_consts: ax_const_l(x_, op.signed_number()); return;
        case DW_OP_regx:
            value_.reg = translate_register(op.number);
            check_piece_follows(in, "DW_OP_regx");
            value_.kind = agent_value_kind::lvalue_register;
            return;
        case DW_OP_bregx: register_plus(op.number, op.signed_second()); return;
        case DW_OP_fbreg:
            frame_base();
            if (op.signed_number() != 0) {
                ax_const_l(x_, op.signed_number());
                ax_simple(x_, aop_add);
            }
            value_.kind = agent_value_kind::lvalue_memory;
            return;
        case DW_OP_implicit_value:
            if (op.bytes.size() > 8)
                throw_formatted_error("Cannot translate DW_OP_implicit_value of %d bytes", op.bytes.size());
            ax_const_l(x_, static_cast<longest>(extract_unsigned(op.bytes)));
            check_piece_follows(in, "DW_OP_implicit_value");
            value_.kind = agent_value_kind::rvalue;
            return;
        case DW_OP_stack_value:
            check_piece_follows(in, "DW_OP_stack_value");
            value_.kind = agent_value_kind::rvalue;
            return;
        case DW_OP_dup: ax_simple(x_, aop_dup); return;
        case DW_OP_drop: ax_simple(x_, aop_pop); return;
        case DW_OP_swap: ax_simple(x_, aop_swap); return;
        case DW_OP_rot: ax_simple(x_, aop_rot); return;
        case DW_OP_over: ax_pick(x_, 1); return;
        case DW_OP_pick: ax_pick(x_, static_cast<int>(op.number)); return;
        case DW_OP_deref: dereference(addr_size_, "DW_OP_deref"); return;
        case DW_OP_deref_size: dereference(op.number, "DW_OP_deref_size"); return;
        case DW_OP_abs: {
            ext();
            ax_simple(x_, aop_dup);
            ax_const_l(x_, 0);
            ax_simple(x_, aop_less_signed);
            ax_simple(x_, aop_log_not);
            const int done = ax_jump(x_, aop_if_goto);
            ax_const_l(x_, 0);
            ax_simple(x_, aop_swap);
            ax_simple(x_, aop_sub);
            ax_label(x_, done, x_.length());
            return;
        }
        case DW_OP_neg:
            ax_const_l(x_, 0);
            ax_simple(x_, aop_swap);
            ax_simple(x_, aop_sub);
            return;
        case DW_OP_not:
            ext();
            ax_simple(x_, aop_bit_not);
            return;
        case DW_OP_plus_uconst:
            if (op.number != 0) {
                ax_const_l(x_, static_cast<longest>(op.number));
                ax_simple(x_, aop_add);
            }
            return;
        case DW_OP_and: ax_simple(x_, aop_bit_and); return;
        case DW_OP_or: ax_simple(x_, aop_bit_or); return;
        case DW_OP_xor: ax_simple(x_, aop_bit_xor); return;
        case DW_OP_div:
            ext_both();
            ax_simple(x_, aop_swap);
            ax_simple(x_, aop_div_signed);
            return;
        case DW_OP_minus: ax_simple(x_, aop_sub); return;
        case DW_OP_plus: ax_simple(x_, aop_add); return;
        case DW_OP_mul: ax_simple(x_, aop_mul); return;
        case DW_OP_mod: ax_simple(x_, aop_rem_unsigned); return;
        case DW_OP_shl: ax_simple(x_, aop_lsh); return;
        case DW_OP_shr: ax_simple(x_, aop_rsh_unsigned); return;
        case DW_OP_shra: ax_simple(x_, aop_rsh_signed); return;
        case DW_OP_eq: return compare({aop_equal});
        case DW_OP_ne: return compare({aop_equal, aop_log_not});
        case DW_OP_lt: return compare({aop_swap, aop_less_signed});
        case DW_OP_ge: return compare({aop_swap, aop_less_signed, aop_log_not});
        case DW_OP_gt: return compare({aop_less_signed});
        case DW_OP_le: return compare({aop_less_signed, aop_log_not});
        case DW_OP_skip: jump_to(aop_goto, in, op.signed_number()); return;
        case DW_OP_bra:
            ax_zero_extend(x_, bits());
            jump_to(aop_if_goto, in, op.signed_number());
            return;
        case DW_OP_nop: return;
        case DW_OP_call2:
        case DW_OP_call4: call(op.number); return;
        case DW_OP_call_frame_cfa:
            call_frame_cfa();
            value_.kind = agent_value_kind::lvalue_memory;
            return;
        case DW_OP_piece: piece(in, op_start, op.number * 8, 0); return;
        case DW_OP_bit_piece: piece(in, op_start, op.number, op.second); return;
        default: untranslatable(code);
        }
    }

    // DWARF compares signed numbers of the address's width.
    void compare(std::initializer_list<agent_opcode> ops)
    {
        ext_both();
        for (const agent_opcode op : ops)
            ax_simple(x_, op);
    }

    ulongest extract_unsigned(std::span<const byte> bytes) const
    {
        ulongest value = 0;
        const bool big = kivarch_byte_order(arch_) == byte_order::big;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            value |= ulongest{bytes[big ? i : bytes.size() - 1 - i]} << (8 * (bytes.size() - 1 - i));
        return value;
    }

    void register_plus(ulongest dwarf_reg, longest offset)
    {
        ax_reg(x_, translate_register(dwarf_reg));
        if (offset != 0) {
            ax_const_l(x_, offset);
            ax_simple(x_, aop_add);
        }
    }

    struct pending_jump {
        longest target; // an offset in the DWARF expression
        int patch;      // of the operand in the bytecode
    };

    agent_expr& x_;
    agent_value& value_;
    kivarch* arch_;
    unsigned addr_size_;
    dwarf2_per_cu* unit_;
    int depth_;
    std::vector<int> labels_; // the bytecode offset of each DWARF operation, by its offset
    std::vector<pending_jump> jumps_;
    ulongest bits_collected_ = 0;
    std::size_t last_piece_end_ = static_cast<std::size_t>(-1);
};

} // namespace

void dwarf2_compile_expr_to_ax(agent_expr& x, agent_value& value, kivarch* arch, unsigned addr_size,
                               std::span<const byte> expression, dwarf2_per_cu* unit)
{
    dwarf_to_agent(x, value, arch, addr_size, unit, 0).compile(expression);
}

namespace {

// How a tracepoint refers to a symbol that has a DWARF location.
void dwarf2_tracepoint_ref(const symbol* sym, kivarch* arch, agent_expr& expr, agent_value& result)
{
    const exprloc_baton location = symbol_location_at(sym, expr.scope);
    if (location.data.empty()) {
        result.optimized_out = true;
        return;
    }
    const unsigned addr_size = location.per_cu ? per_cu_header_of(*location.per_cu).address_size : 4;
    dwarf2_compile_expr_to_ax(expr, result, arch, addr_size, location.data, location.per_cu);
}

} // namespace

void register_dwarf_translation()
{
    exprloc_symbol_ops.tracepoint_ref = dwarf2_tracepoint_ref;
    loclist_symbol_ops.tracepoint_ref = dwarf2_tracepoint_ref;
}

} // namespace kiv
