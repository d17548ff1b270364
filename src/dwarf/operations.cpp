// Decoding the operands of DWARF operations by the shapes of their rows.
#include "dwarf/operations.h"

#include "common/errors.h"
#include "dwarf/expression.h"
#include "utility/dwarf_constants.h"

#include <array>

namespace kiv {
namespace {

constexpr std::array<dwarf_op_row, 256> operation_rows = [] {
    std::array<dwarf_op_row, 256> rows{};
#define DWARF_OP(name, code, operands, family, runner)                                                                  \
    rows[code] = {#name, dwarf_operands::operands, dwarf_op_family::family, dwarf_op_runner::runner};
#include "utility/dwarf_codes.def"
    return rows;
}();

// An operand that runs past the end is an error when `strict`; otherwise it leaves the cursor failed, and the caller
// asks once at the end.
template <bool strict>
class operand_reader {
public:
    explicit operand_reader(byte_cursor& in) : in_(in) {}

    bool failed() const { return !in_.ok() || unknown_size_; }

    ulongest uleb() { return strict ? dwarf_read_uleb128(in_) : in_.uleb128(); }
    longest sleb() { return strict ? dwarf_read_sleb128(in_) : in_.sleb128(); }

    // Without a size, the operand is unknown; a strict reader leaves that to whoever needs the number.
    ulongest fixed(std::size_t size)
    {
        unknown_size_ = unknown_size_ || size == 0;
        return strict ? dwarf_read_unsigned(in_, size) : in_.unsigned_of_size(size);
    }

    longest signed_fixed(std::size_t size) { return strict ? dwarf_read_signed(in_, size) : in_.signed_of_size(size); }

    std::span<const byte> bytes(ulongest count) { return strict ? dwarf_read_bytes(in_, count) : in_.bytes(count); }

    // A block that an operation is about, such as a value or an expression, names the operation when it is short.
    std::span<const byte> sized_block(const char* operation)
    {
        const std::span<const byte> block = in_.bytes(uleb());
        if (strict && !in_.ok())
            throw_formatted_error("%s: too few bytes available.", operation);
        return block;
    }

    unsigned reference_size(const dwarf_operand_sizes& sizes)
    {
        if (!sizes.reference && strict)
            throw_formatted_error(
                "DWARF-2 expression error: DW_OP_GNU_implicit_pointer is not allowed in frame context");
        unknown_size_ = unknown_size_ || !sizes.reference;
        return sizes.reference.value_or(0);
    }

private:
    byte_cursor& in_;
    bool unknown_size_ = false;
};

// The first of the run of 32 codes that hold their operand.
unsigned run_start(const dwarf_op_row& row)
{
    switch (row.operands) {
    case dwarf_operands::literal: return DW_OP_lit0;
    case dwarf_operands::register_in_code: return DW_OP_reg0;
    default: return DW_OP_breg0;
    }
}

template <bool strict>
dwarf_operation read_operands(unsigned code, const dwarf_op_row& row, const dwarf_operand_sizes& sizes,
                              operand_reader<strict>& read)
{
    dwarf_operation op{.code = code, .row = &row};
    switch (row.operands) {
    case dwarf_operands::none: break;
    case dwarf_operands::literal:
    case dwarf_operands::register_in_code: op.number = code - run_start(row); break;
    case dwarf_operands::register_in_code_offset:
        op.number = code - run_start(row);
        op.second = static_cast<ulongest>(read.sleb());
        break;
    case dwarf_operands::address: op.number = read.fixed(sizes.address); break;
    case dwarf_operands::u1: op.number = read.fixed(1); break;
    case dwarf_operands::u2:
    case dwarf_operands::die2: op.number = read.fixed(2); break;
    case dwarf_operands::u4:
    case dwarf_operands::die4: op.number = read.fixed(4); break;
    case dwarf_operands::u8: op.number = read.fixed(8); break;
    case dwarf_operands::s1: op.number = static_cast<ulongest>(read.signed_fixed(1)); break;
    case dwarf_operands::s2: op.number = static_cast<ulongest>(read.signed_fixed(2)); break;
    case dwarf_operands::s4: op.number = static_cast<ulongest>(read.signed_fixed(4)); break;
    case dwarf_operands::s8: op.number = static_cast<ulongest>(read.signed_fixed(8)); break;
    case dwarf_operands::branch:
    case dwarf_operands::skip: op.number = static_cast<ulongest>(read.signed_fixed(2)); break;
    case dwarf_operands::uleb:
    case dwarf_operands::address_index:
    case dwarf_operands::constant_index:
    case dwarf_operands::piece:
    case dwarf_operands::regx:
    case dwarf_operands::type: op.number = read.uleb(); break;
    case dwarf_operands::sleb: op.number = static_cast<ulongest>(read.sleb()); break;
    case dwarf_operands::bit_piece:
    case dwarf_operands::typed_register:
        op.number = read.uleb();
        op.second = read.uleb();
        break;
    case dwarf_operands::bregx:
        op.number = read.uleb();
        op.second = static_cast<ulongest>(read.sleb());
        break;
    case dwarf_operands::block:
    case dwarf_operands::sub_expression: op.bytes = read.sized_block(row.name); break;
    case dwarf_operands::section_offset: op.number = read.fixed(sizes.offset); break;
    case dwarf_operands::implicit_pointer:
        op.number = read.fixed(read.reference_size(sizes));
        op.second = static_cast<ulongest>(read.sleb());
        break;
    case dwarf_operands::typed_constant:
        op.number = read.uleb();
        op.bytes = read.bytes(read.fixed(1));
        break;
    case dwarf_operands::typed_deref:
        op.number = read.fixed(1);
        op.second = read.uleb();
        break;
    }
    return op;
}

} // namespace

const dwarf_op_row* dwarf_op_row_of(unsigned code)
{
    return code < operation_rows.size() && operation_rows[code].name ? &operation_rows[code] : nullptr;
}

dwarf_operation read_dwarf_operands(unsigned code, const dwarf_op_row& row, byte_cursor& in,
                                    const dwarf_operand_sizes& sizes)
{
    operand_reader<true> read(in);
    return read_operands(code, row, sizes, read);
}

std::optional<dwarf_operation> try_read_dwarf_operation(byte_cursor& in, const dwarf_operand_sizes& sizes)
{
    if (in.at_end())
        return std::nullopt;
    const unsigned code = in.u8();
    const dwarf_op_row* row = dwarf_op_row_of(code);
    if (!row)
        return std::nullopt;
    operand_reader<false> read(in);
    const dwarf_operation op = read_operands(code, *row, sizes, read);
    return read.failed() ? std::nullopt : std::optional(op);
}

} // namespace kiv
