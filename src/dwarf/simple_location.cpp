// The small stack machine that decodes locations while symbols are being read.
#include "dwarf/simple_location.h"

#include "dwarf/diagnostics.h"
#include "dwarf/die_reader.h"
#include "dwarf/operations.h"

#include <array>

namespace kiv {
namespace {

// What an operation pushes, if it is one that just pushes a number.
std::optional<ulongest> pushed_number(const dwarf_operation& op, const dwarf_loaded_unit& unit)
{
    switch (op.code) {
    case DW_OP_addr: return address_from_operand(op.number, unit.header, unit.module());
    case DW_OP_const1u:
    case DW_OP_const1s:
    case DW_OP_const2u:
    case DW_OP_const2s:
    case DW_OP_const4u:
    case DW_OP_const4s:
    case DW_OP_const8u:
    case DW_OP_constu:
    case DW_OP_consts:
    case DW_OP_regx: return op.number;
    case DW_OP_GNU_addr_index:
    case DW_OP_GNU_const_index: return unit_address_at_index(unit.per_cu, op.number);
    default: break;
    }
    const bool holds_its_number = op.row && (op.row->operands == dwarf_operands::literal ||
                                             op.row->operands == dwarf_operands::register_in_code);
    return holds_its_number ? std::optional(op.number) : std::nullopt;
}

bool must_be_last(const dwarf_operation& op)
{
    return (op.row && op.row->operands == dwarf_operands::register_in_code) || op.code == DW_OP_regx ||
           op.code == DW_OP_deref || op.code == DW_OP_GNU_push_tls_address;
}

void complain_of_operation(const dwarf_operation& op)
{
    complaint("unsupported stack op: '%s'", op.row ? std::string(op.row->name) : string_printf("%02x", op.code));
}

// The next operation. One that the end of the expression cuts short reads as if its operands were 0, and ends it.
dwarf_operation next_operation(byte_cursor& in, const dwarf_loaded_unit& unit)
{
    const unsigned code = in.peek();
    const std::optional<dwarf_operation> op = try_read_dwarf_operation(in, {.address = unit.header.address_size});
    return op ? *op : dwarf_operation{.code = code, .row = dwarf_op_row_of(code)};
}

} // namespace

byte_cursor unit_expression_cursor(const dwarf_loaded_unit& unit, std::span<const byte> expression)
{
    return {expression, unit.per_cu.section->cursor().order()};
}

core_addr decode_simple_location(std::span<const byte> expression, const dwarf_loaded_unit& unit)
{
    // The zero that the stack starts with stands for the address of the object, to which a member adds its offset.
    std::array<core_addr, 64> stack{};
    std::size_t top = 1;

    for (byte_cursor in = unit_expression_cursor(unit, expression); !in.at_end();) {
        switch (const dwarf_operation op = next_operation(in, unit); op.code) {
        case DW_OP_dup:
            stack[top + 1] = stack[top];
            ++top;
            break;
        case DW_OP_plus:
            stack[top - 1] += stack[top];
            --top;
            break;
        case DW_OP_minus:
            stack[top - 1] -= stack[top];
            --top;
            break;
        case DW_OP_plus_uconst: stack[top] += static_cast<core_addr>(op.number); break;
        case DW_OP_GNU_uninit: break;
        default:
            if (const auto number = pushed_number(op, unit)) {
                stack[++top] = static_cast<core_addr>(*number);
            } else if (op.code == DW_OP_GNU_push_tls_address) {
                ++stack[top]; // or the first thread-local variable would look as if it had been discarded
            } else if (op.code != DW_OP_deref) {
                complain_of_operation(op);
                return stack[top];
            }
            if (must_be_last(op) && !in.at_end())
                complain_of_complex_location();
        }

        if (top == 0 || top == stack.size() - 1) {
            complaint("location description stack %s", top == 0 ? "underflow" : "overflow");
            return 0;
        }
    }
    return stack[top];
}

void complain_of_location_form(const attribute& location, std::string_view owner)
{
    if (location.is_section_offset())
        complain_of_complex_location();
    else
        complain_of_attribute_class(printable_attribute(location.name), owner);
}

} // namespace kiv
