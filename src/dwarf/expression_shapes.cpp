// The recognisers of common expressions.
#include "dwarf/expression_shapes.h"

#include "arch/kivarch.h"
#include "dwarf/expression.h"
#include "dwarf/operations.h"

#include <climits>

namespace kiv {
namespace {

// The register of DW_OP_reg0 to DW_OP_reg31 or DW_OP_regx, or, with `with_offset`, of DW_OP_breg0 to DW_OP_breg31 or
// DW_OP_bregx; also of DW_OP_GNU_regval_type when `typed`.
std::optional<int> register_of(const std::optional<dwarf_operation>& op, bool with_offset, bool typed = false)
{
    if (!op)
        return std::nullopt;
    using enum dwarf_operands;
    const dwarf_operands shape = op->row->operands;
    const bool is_one = with_offset ? shape == register_in_code_offset || shape == bregx
                                    : shape == register_in_code || shape == regx || (typed && shape == typed_register);
    // The number is compared before it is narrowed, so a register above INT_MAX gives nothing
    // instead of being cut down to some other register.
    return is_one && op->number <= INT_MAX ? std::optional(static_cast<int>(op->number)) : std::nullopt;
}

// The cursor comes by reference, so it is asked only after the argument that decodes the last
// operation has moved it. Anything left over, such as a further operation, turns a found result
// into none.
template <class T>
std::optional<T> if_that_was_all(const byte_cursor& in, std::optional<T> found)
{
    return in.at_end() ? found : std::nullopt;
}

} // namespace

std::optional<int> dwarf_block_is_register(std::span<const byte> expression)
{
    byte_cursor in(expression, byte_order::big);
    return if_that_was_all(in, register_of(try_read_dwarf_operation(in), false, true));
}

std::optional<int> dwarf_block_is_register_deref(std::span<const byte> expression)
{
    byte_cursor in(expression, byte_order::big);
    const std::optional<dwarf_operation> base = try_read_dwarf_operation(in);
    // Only a zero offset will do: DW_OP_breg5 0, DW_OP_deref gives 5, while DW_OP_breg5 8,
    // DW_OP_deref gives nothing. Whether the first operation has a base register at all is settled
    // last, by register_of.
    if (!base || base->signed_second() != 0)
        return std::nullopt;
    const std::optional<dwarf_operation> deref = try_read_dwarf_operation(in);
    if (!deref || (deref->code != DW_OP_deref && deref->code != DW_OP_deref_size))
        return std::nullopt;
    return if_that_was_all(in, register_of(base, true));
}

std::optional<longest> dwarf_block_is_fb_offset(std::span<const byte> expression)
{
    byte_cursor in(expression, byte_order::big);
    const std::optional<dwarf_operation> op = try_read_dwarf_operation(in);
    if (!op || op->code != DW_OP_fbreg)
        return std::nullopt;
    return if_that_was_all(in, std::optional(op->signed_number()));
}

std::optional<longest> dwarf_block_is_sp_offset(kivarch* arch, std::span<const byte> expression)
{
    byte_cursor in(expression, byte_order::big);
    const std::optional<dwarf_operation> op = try_read_dwarf_operation(in);
    const std::optional<int> number = register_of(op, true);
    // A DWARF register that the architecture lacks maps to an empty optional, which equals no
    // number, so it is never taken for the stack pointer.
    if (!number || dwarf_reg_to_regnum(arch, *number) != kivarch_sp_regnum(arch))
        return std::nullopt;
    return if_that_was_all(in, std::optional(op->signed_second()));
}

} // namespace kiv
