// Recognising common forms of DWARF expression without evaluating them. Their operands are single bytes and LEB128
// numbers, which have no byte order.
#pragma once

#include "common/basic_types.h"
#include "utility/byte_cursor.h"
#include "utility/dwarf_constants.h"

#include <optional>

namespace kiv {

struct kivarch;

constexpr bool is_piece_op(unsigned op)
{
    return op == DW_OP_piece || op == DW_OP_bit_piece;
}

// Each gives nothing unless the whole expression has the form.

// A register, or its contents as some type. Gives the DWARF register.
std::optional<int> dwarf_block_is_register(std::span<const byte> expression);

// What a register points to. Gives the DWARF register.
std::optional<int> dwarf_block_is_register_deref(std::span<const byte> expression);

// An offset from the frame base, and one from the stack pointer.
std::optional<longest> dwarf_block_is_fb_offset(std::span<const byte> expression);
std::optional<longest> dwarf_block_is_sp_offset(kivarch* arch, std::span<const byte> expression);

} // namespace kiv
