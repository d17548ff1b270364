// The recognisers of common expressions. Their operands are single bytes and LEB128 numbers, which have no byte order.
#include "dwarf/expression_shapes.h"

#include "arch/kivarch.h"
#include "dwarf/expression.h"

#include <climits>

namespace kiv {
namespace {

// An operation of the run from `first` on, or its extended form with the number as an operand.
std::optional<int> read_register(byte_cursor& in, dwarf_op first, dwarf_op extended)
{
    const unsigned op = in.u8();
    const ulongest number = op == extended ? in.uleb128() : op - first;
    const ulongest limit = op == extended ? INT_MAX : DW_OP_reg31 - DW_OP_reg0;
    return number <= limit ? std::optional(static_cast<int>(number)) : std::nullopt;
}

template <class T>
std::optional<T> if_that_was_all(const byte_cursor& in, std::optional<T> found)
{
    return in.ok() && in.at_end() ? found : std::nullopt;
}

} // namespace

std::optional<ulongest> read_constant_operand(unsigned op, byte_cursor& in)
{
    if (op == DW_OP_constu)
        return dwarf_read_uleb128(in);
    if (op == DW_OP_consts)
        return dwarf_read_sleb128(in);
    if (op < DW_OP_const1u || op > DW_OP_const8s)
        return std::nullopt;

    // They come in pairs, unsigned and signed, of doubling size.
    const std::size_t size = std::size_t{1} << (op - DW_OP_const1u) / 2;
    const bool is_signed = (op - DW_OP_const1u) % 2 != 0;
    return is_signed ? dwarf_read_signed(in, size) : dwarf_read_unsigned(in, size);
}

std::optional<int> dwarf_block_is_register(std::span<const byte> expression)
{
    byte_cursor in(expression, byte_order::big);
    const bool is_typed = in.peek() == DW_OP_GNU_regval_type;
    const std::optional<int> number = read_register(in, DW_OP_reg0, is_typed ? DW_OP_GNU_regval_type : DW_OP_regx);
    if (is_typed)
        in.uleb128();
    return if_that_was_all(in, number);
}

std::optional<int> dwarf_block_is_register_deref(std::span<const byte> expression)
{
    byte_cursor in(expression, byte_order::big);
    const std::optional<int> number = read_register(in, DW_OP_breg0, DW_OP_bregx);
    if (in.sleb128() != 0)
        return std::nullopt;
    if (const unsigned op = in.u8(); op == DW_OP_deref_size)
        in.skip(1);
    else if (op != DW_OP_deref)
        return std::nullopt;
    return if_that_was_all(in, number);
}

std::optional<longest> dwarf_block_is_fb_offset(std::span<const byte> expression)
{
    byte_cursor in(expression, byte_order::big);
    if (in.u8() != DW_OP_fbreg)
        return std::nullopt;
    return if_that_was_all(in, std::optional(in.sleb128()));
}

std::optional<longest> dwarf_block_is_sp_offset(kivarch* arch, std::span<const byte> expression)
{
    byte_cursor in(expression, byte_order::big);
    const std::optional<int> number = read_register(in, DW_OP_breg0, DW_OP_bregx);
    if (!number || dwarf_reg_to_regnum(arch, *number) != kivarch_sp_regnum(arch))
        return std::nullopt;
    return if_that_was_all(in, std::optional(in.sleb128()));
}

} // namespace kiv
