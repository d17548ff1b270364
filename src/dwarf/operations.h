// The operations of DWARF expressions, as the rows of utility/dwarf_codes.def give them: the shape of the operands that
// follow each code, the family of the evaluator that runs it, and whether a tracepoint's agent can run it too.
// Evaluating, translating, listing and recognising expressions all read operations through here, so an operand is
// decoded in one place.
#pragma once

#include "common/basic_types.h"
#include "utility/byte_cursor.h"

#include <optional>
#include <span>

namespace kiv {

// Where "number" and "second" are named, they are the fields of `dwarf_operation` that hold the operand.
enum class dwarf_operands : std::uint8_t {
    none,
    literal,                 // the number is in the code, counted from the first of its run
    register_in_code,        // so is the register
    register_in_code_offset, // and an SLEB128 offset follows, the second
    address,                 // of the unit's address size
    u1,
    s1,
    u2,
    s2,
    u4,
    s4,
    u8,
    s8,
    uleb,
    sleb,
    address_index,    // a ULEB128 index into the unit's table of addresses
    constant_index,   // likewise
    branch,           // a signed 2-byte distance from the end of the operand, taken if the top is not zero
    skip,             // the same, always taken
    piece,            // a ULEB128 size in bytes
    bit_piece,        // a ULEB128 size, and a ULEB128 offset as the second, in bits
    block,            // a ULEB128 length, and that many bytes
    sub_expression,   // likewise, an expression of its own
    die2,             // the unit offset of a DIE, in 2 bytes
    die4,             // the same in 4
    section_offset,   // a DIE's section offset, of the unit's offset size
    regx,             // a ULEB128 register
    bregx,            // a ULEB128 register, an SLEB128 offset
    implicit_pointer, // a DIE's section offset of the reference size, an SLEB128 byte offset
    typed_constant,   // a ULEB128 type DIE, a 1-byte length, and that many bytes
    typed_register,   // a ULEB128 register, a ULEB128 type DIE
    typed_deref,      // a 1-byte size, a ULEB128 type DIE
    type,             // a ULEB128 type DIE; 0 stands for the type of untyped numbers
};

// Which part of the evaluator runs an operation.
enum class dwarf_op_family : std::uint8_t {
    constant,  // pushes a number that it holds or names
    stack,     // rearranges the stack
    unary,     // replaces the top with what it computes of it
    binary,    // replaces the top two with what it computes of them
    access,    // reads a register or memory, or asks the caller
    control,   // changes where evaluation goes on
    location,  // says where the object is
    unhandled, // is refused
};

// Who can run an operation: only the debugger's evaluator, or also a tracepoint's agent, compiled to its bytecode.
enum class dwarf_op_runner : std::uint8_t { host, agent };

struct dwarf_op_row {
    const char* name;
    dwarf_operands operands;
    dwarf_op_family family;
    dwarf_op_runner runner;
};

// Null for a code that has no row.
const dwarf_op_row* dwarf_op_row_of(unsigned code);

// The sizes that some operands take from their unit. A size of 0 is unknown, and so are operands that need it.
struct dwarf_operand_sizes {
    unsigned address = 0;
    unsigned offset = 0;
    std::optional<unsigned> reference; // of a reference to a DIE; none in call-frame information
};

// One operation with its operands. Signed operands are held sign-extended.
struct dwarf_operation {
    unsigned code = 0;
    const dwarf_op_row* row = nullptr;
    ulongest number = 0;
    ulongest second = 0;
    std::span<const byte> bytes; // of a block, a sub-expression or a typed constant

    longest signed_number() const { return static_cast<longest>(number); }
    longest signed_second() const { return static_cast<longest>(second); }
};

// The operands of the operation whose code has just been read. One that runs past the end, or whose size is unknown,
// is an error.
dwarf_operation read_dwarf_operands(unsigned code, const dwarf_op_row& row, byte_cursor& in,
                                    const dwarf_operand_sizes& sizes);

// The next operation, or nothing if it has no row or its operands cannot be read. For recognising shapes, where that
// means only that the shape is another.
std::optional<dwarf_operation> try_read_dwarf_operation(byte_cursor& in, const dwarf_operand_sizes& sizes = {});

} // namespace kiv
