// The small stack machine that decodes locations while symbols are being read.
#include "dwarf/simple_location.h"

#include "dwarf/diagnostics.h"
#include "dwarf/die_reader.h"

#include <array>

namespace kiv {
namespace {

// What an operation pushes, if it is one that just pushes a number.
std::optional<ulongest> pushed_number(unsigned op, byte_cursor& in, const dwarf_loaded_unit& unit)
{
    if (op >= DW_OP_lit0 && op <= DW_OP_lit31)
        return op - DW_OP_lit0;
    if (op >= DW_OP_reg0 && op <= DW_OP_reg31)
        return op - DW_OP_reg0;
    switch (op) {
    case DW_OP_addr: return read_address(in, unit.header, unit.module());
    case DW_OP_const1u: return in.u8();
    case DW_OP_const1s: return in.s8();
    case DW_OP_const2u: return in.u16();
    case DW_OP_const2s: return in.s16();
    case DW_OP_const4u:
    case DW_OP_const4s: return in.u32();
    case DW_OP_const8u: return in.u64();
    case DW_OP_regx:
    case DW_OP_constu: return in.uleb128();
    case DW_OP_consts: return in.sleb128();
    case DW_OP_GNU_addr_index:
    case DW_OP_GNU_const_index: return unit_address_at_index(unit.per_cu, in.uleb128());
    default: return std::nullopt;
    }
}

bool must_be_last(unsigned op)
{
    return (op >= DW_OP_reg0 && op <= DW_OP_reg31) || op == DW_OP_regx || op == DW_OP_deref ||
           op == DW_OP_GNU_push_tls_address;
}

void complain_of_operation(unsigned op)
{
    const char* name = dwarf_op_name(op);
    complaint("unsupported stack op: '%s'", name ? std::string(name) : string_printf("%02x", op));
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
        switch (const unsigned op = in.u8(); op) {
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
        case DW_OP_plus_uconst: stack[top] += static_cast<core_addr>(in.uleb128()); break;
        case DW_OP_GNU_uninit: break;
        default:
            if (const auto number = pushed_number(op, in, unit)) {
                stack[++top] = static_cast<core_addr>(*number);
            } else if (op == DW_OP_GNU_push_tls_address) {
                ++stack[top]; // or the first thread-local variable would look as if it had been discarded
            } else if (op != DW_OP_deref) {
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
