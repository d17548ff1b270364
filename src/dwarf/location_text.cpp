// The descriptions of locations that "info address" and "info scope" print.
#include "dwarf/location_text.h"

#include "arch/kivarch.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/stack_guard.h"
#include "dwarf/die_reader.h"
#include "dwarf/die_services.h"
#include "dwarf/expression_shapes.h"
#include "dwarf/location_list.h"
#include "dwarf/operations.h"
#include "dwarf/settings.h"
#include "lang/type_print.h"
#include "symtab/block.h"
#include "symtab/objfile.h"
#include "ui/output.h"

namespace kiv {
namespace {

// The end of the expression counts too, since an object that is not split has no piece operation
// at all.
bool at_end_of_piece(const byte_cursor& in)
{
    return in.at_end() || is_piece_op(in.peek());
}

// What the two manners of description have in common.
class expression_printer {
protected:
    // `sizes_` is computed from `header_`, so `header_` must stay declared before it.
    expression_printer(dwarf2_per_cu& unit, ui_file& stream)
        : unit_(unit), header_(per_cu_header_of(unit)), arch_(objfile_arch(per_cu_objfile(unit))),
          stream_(stream), sizes_{header_.address_size, header_.offset_width, header_.ref_addr_size()}
    {}

    template <class... Args>
    void print(format_text<Args...> format, const Args&... args) const
    {
        filtered_fprintf(stream_, format, args...);
    }

    // A number that names no register stands for itself.
    std::string register_name(ulongest dwarf_reg) const
    {
        const std::optional<int> regnum = dwarf_reg_to_regnum(arch_, static_cast<longest>(dwarf_reg));
        // A register that the architecture does not know and one that has no name both end up with
        // an empty name, and are then printed by their DWARF number.
        const std::string_view name = regnum ? kivarch_register_name(arch_, *regnum) : "";
        return name.empty() ? unsigned_decimal_string(dwarf_reg) : std::string(name);
    }

    std::string address_digits(ulongest address) const
    {
        // Digits alone: the formats that use this write the "0x" themselves.
        return hex_minimal(address, static_cast<int>(header_.address_size));
    }

    dwarf2_per_cu& unit_;
    const comp_unit_head header_;
    kivarch* arch_;
    ui_file& stream_;
    const dwarf_operand_sizes sizes_;
};

// One operation to a line, like assembly code.
class expression_lister : expression_printer {
public:
    // `start` is what printed positions and branch targets are counted from, and it must point
    // into the same bytes that the cursor runs over.
    expression_lister(dwarf2_per_cu& unit, ui_file& stream, const byte* start)
        : expression_printer(unit, stream), start_(start)
    {}

    // Without `all` it stops in front of the next piece operation.
    void disassemble_dwarf_expression(byte_cursor& in, int indent, bool all) const
    {
        // Operations can hold expressions of their own, so the depth of the recursion is set by
        // the debug info.
        check_host_stack();
        // The cursor is the caller's, which goes on from where the listing stops. With `all`,
        // piece operations are listed like the others.
        while (all ? !in.at_end() : !at_end_of_piece(in)) {
            const std::ptrdiff_t position = in.position() - start_;
            const unsigned code = in.u8();
            const dwarf_op_row* row = dwarf_op_row_of(code);
            // Without a row the size of the operands is unknown, so the next operation cannot be
            // found. The lines printed so far remain.
            if (!row)
                throw_formatted_error("Unrecognized DWARF opcode 0x%02x at %ld", code, position);
            print("  %*ld: %s", indent + 4, position, row->name);

            const dwarf_operation op = read_dwarf_operands(code, *row, in, sizes_);
            if (row->operands == dwarf_operands::sub_expression) {
                // The nested operations get their own cursor but keep `start_`, so their positions
                // continue the numbering of the outer expression. They are indented two columns
                // further.
                byte_cursor inner(op.bytes, in.order());
                print("\n");
                disassemble_dwarf_expression(inner, indent + 2, all);
            } else {
                print_operands(op, in);
                print("\n");
            }
        }
    }

private:
    void print_operands(const dwarf_operation& op, const byte_cursor& in) const
    {
        // What `number` and `second` hold depends on the shape. For a typed register, `number` is
        // the register and `second` the type, and a typed dereference has its size in `number`.
        switch (op.row->operands) {
        case dwarf_operands::none:
        case dwarf_operands::literal: return;
        case dwarf_operands::register_in_code: return print(" [$%s]", register_name(op.number));
        case dwarf_operands::register_in_code_offset:
            return print(" %d [$%s]", op.signed_second(), register_name(op.number));
        case dwarf_operands::address: return print(" 0x%s", address_digits(op.number));
        case dwarf_operands::u1:
        case dwarf_operands::u2:
        case dwarf_operands::u4:
        case dwarf_operands::u8:
        case dwarf_operands::uleb: return print(" %u", op.number);
        case dwarf_operands::s1:
        case dwarf_operands::s2:
        case dwarf_operands::s4:
        case dwarf_operands::s8:
        case dwarf_operands::sleb: return print(" %d", op.signed_number());
        // The operand is an index into the unit's address table. What is shown is the entry found
        // there, in hexadecimal for an address and in decimal for a constant.
        case dwarf_operands::address_index: return print(" 0x%x", unit_address_at_index(unit_, op.number));
        case dwarf_operands::constant_index: return print(" %u", unit_address_at_index(unit_, op.number));
        case dwarf_operands::branch: return print(" %ld", branch_target(op, in));
        case dwarf_operands::skip: return print(" to %ld", branch_target(op, in));
        case dwarf_operands::piece: return print(" %u (bytes)", op.number);
        case dwarf_operands::bit_piece: return print(" size %u offset %u (bits)", op.number, op.second);
        case dwarf_operands::block: return print(" %u", op.bytes.size());
        case dwarf_operands::sub_expression: return;
        case dwarf_operands::die2:
        case dwarf_operands::die4:
        case dwarf_operands::section_offset: return print(" offset %x", op.number);
        case dwarf_operands::regx: return print(" %u [$%s]", op.number, register_name(op.number));
        case dwarf_operands::bregx:
            return print(" register %u [$%s] offset %d", op.number, register_name(op.number), op.signed_second());
        case dwarf_operands::implicit_pointer: return print(" DIE %x offset %d", op.number, op.signed_second());
        case dwarf_operands::typed_constant: return print_type(op.number);
        case dwarf_operands::typed_register: print_type(op.second); return print(" [$%s]", register_name(op.number));
        case dwarf_operands::typed_deref: print_type(op.second); return print(" %u", op.number);
        // Offset 0 names no DIE here but the generic type of untyped stack entries, so it is not
        // looked up.
        case dwarf_operands::type: return op.number == 0 ? print("<0>") : print_type(op.number);
        }
    }

    // Counted from the start of the whole expression, as the operations are.
    longest branch_target(const dwarf_operation& op, const byte_cursor& in) const
    {
        // The operand is relative to the end of the operation, so the cursor must already be past
        // the operands. A three-byte branch at position 4 with operand 5 leaves the cursor at 7
        // and leads to 12.
        return in.position() - start_ + op.signed_number();
    }

    void print_type(ulongest die) const
    {
        print("<");
        // The offset counts from the start of the unit. A DIE that yields no type is still shown
        // by its offset, as in "<unknown type [0x2d]>".
        if (type* named = die_type_at_unit_offset(unit_, static_cast<std::uint32_t>(die)))
            type_print(named, "", stream_, -1);
        else
            print("unknown type");
        print(" [0x%x]>", die);
    }

    const byte* start_;
};

// Describes an expression piece by piece, in words if the piece has one of a few known forms and
// as a listing if not. `address_` serves to find the function whose frame base a frame offset
// refers to.
class location_describer : expression_printer {
public:
    location_describer(const symbol* sym, core_addr address, dwarf2_per_cu& unit, ui_file& stream)
        : expression_printer(unit, stream), sym_(sym), address_(address)
    {}

    void describe_location_expression(std::span<const byte> expression) const
    {
        // Each round either uses up at least one operation or throws, so the loop ends. Two
        // register pieces read "a variable in $rax [8-byte piece], and a variable in $rdx [8-byte
        // piece]". An empty expression prints nothing.
        for (byte_cursor in(expression, kivarch_byte_order(arch_)); !in.at_end();) {
            if (in.offset() != 0)
                print(", and ");
            describe_piece(in);
        }
    }

private:
    void describe_piece(byte_cursor& in) const
    {
        // A piece operation with nothing in front of it says that this part of the object has no
        // location. When listings are forced it gets no such treatment and appears as a line of
        // the listing.
        const bool is_empty = !dwarf2_always_disassemble && at_end_of_piece(in);
        // say_in_words() prints as it succeeds, so the order of these tests matters: it must not
        // run for an empty piece or when a listing is forced.
        const bool is_listed = dwarf2_always_disassemble || (!is_empty && !say_in_words(in));
        if (is_listed) {
            print("a complex DWARF expression:\n");
            // Positions count from the start of this piece, not from that of the whole expression.
            // When listings are forced, this one takes in all the remaining pieces and leaves the
            // cursor at the end.
            expression_lister(unit_, stream_, in.position())
                .disassemble_dwarf_expression(in, 0, dwarf2_always_disassemble);
        }
        // An object that is not split into pieces is finished here.
        if (in.at_end())
            return;
        // The listing ended its last line, so the size of the piece goes on a line of its own,
        // indented.
        if (is_listed)
            print("   ");

        const unsigned code = in.u8();
        // This can happen after words: a register or a constant is put into words without a look
        // at what follows, so a register operation followed by an addition ends up here. A listing
        // stops only at a piece operation or at the end.
        if (!is_piece_op(code)) {
            // What was said of the piece stays, on a line of its own.
            if (!is_listed)
                print("\n");
            throw_formatted_error("Corrupted DWARF2 expression for \"%s\".", sym_->print_name());
        }
        const dwarf_operation piece = read_dwarf_operands(code, *dwarf_op_row_of(code), in, sizes_);
        const ulongest size = piece.number;
        // DW_OP_piece counts bytes, the other operation bits. The bit offset is left out for an
        // empty piece, where there is nothing it could apply to.
        if (code == DW_OP_piece)
            return is_empty ? print("an empty %u-byte piece", size) : print(" [%u-byte piece]", size);
        return is_empty ? print("an empty %u-bit piece", size)
                        : print(" [%u-bit piece, offset %u bits]", size, piece.second);
    }

    // Moves the cursor only if it does say something.
    bool say_in_words(byte_cursor& in) const
    {
        // Recognizing a form may read several operations before it fails. Working on a copy lets
        // the listing start from the first of them.
        byte_cursor ahead = in;
        const std::optional<std::string> words = words_for(ahead);
        if (!words)
            return false;
        print("%s", *words);
        in = ahead;
        return true;
    }

    std::optional<std::string> words_for(byte_cursor& in) const
    {
        // An operation that cannot be read is no error here. The piece falls through to the
        // listing.
        const std::optional<dwarf_operation> op = try_read_dwarf_operation(in, sizes_);
        if (!op)
            return std::nullopt;
        switch (op->row->operands) {
        case dwarf_operands::register_in_code:
        case dwarf_operands::regx: return "a variable in $" + register_name(op->number);
        case dwarf_operands::literal:
            // A literal is the value itself only if DW_OP_stack_value follows: DW_OP_lit5
            // DW_OP_stack_value gives "the constant 5". Without that it would be an address or
            // part of a computation.
            if (in.u8() == DW_OP_stack_value)
                return string_printf("the constant %d", op->number);
            return std::nullopt;
        default: break;
        }
        if (op->code == DW_OP_fbreg)
            return frame_offset_words(op->signed_number(), in);
        return thread_local_words(*op, in);
    }

    std::optional<std::string> frame_offset_words(longest offset, const byte_cursor& in) const
    {
        // More operations after the frame offset would change the result, so the words would no
        // longer be true of it.
        if (!at_end_of_piece(in))
            return std::nullopt;

        // From here on a missing block or function is an error rather than a reason for a listing,
        // because a frame offset means nothing without the function it belongs to.
        const block* scope = block_for_pc(address_);
        if (!scope)
            throw_formatted_error("No block found for address for symbol \"%s\".", sym_->print_name());
        // Code inlined into a function runs in that function's frame, so inlined blocks are passed
        // over.
        const symbol* function = block_containing_noninlined_function(scope);
        if (!function)
            throw_formatted_error("No function found for block for symbol \"%s\".", sym_->print_name());

        // A frame base in a register, or at an offset from one.
        byte_cursor base(func_frame_base_block(function, address_), in.order());
        const unsigned code = base.u8();
        const dwarf_op_row* row = dwarf_op_row_of(code);
        // An unknown opcode is treated like one with no operands and so fails the test below,
        // which also guarantees that `row` is not null after it. A frame base of
        // DW_OP_call_frame_cfa fails it as well, and the variable's own expression is then listed.
        const dwarf_operands shape = row ? row->operands : dwarf_operands::none;
        const bool has_offset = shape == dwarf_operands::register_in_code_offset;
        if (!has_offset && shape != dwarf_operands::register_in_code)
            return std::nullopt;
        const dwarf_operation frame_base = read_dwarf_operands(code, *row, base, sizes_);
        if (has_offset && !base.at_end())
            throw_formatted_error("Unexpected opcode after DW_OP_breg%u for symbol \"%s\".", frame_base.number,
                                  sym_->print_name());
        // The offsets are shown side by side, not added: a frame base 16 past the register and a
        // variable at -20 give "offset 16+-20".
        return string_printf("a variable at frame base reg $%s offset %d+%d", register_name(frame_base.number),
                             frame_base.signed_second(), offset);
    }

    // An address or an index into the unit's addresses, for the thread-local storage.
    std::optional<std::string> thread_local_words(const dwarf_operation& op, byte_cursor& in) const
    {
        const unsigned size = header_.address_size;
        const bool is_indexed = op.code == DW_OP_GNU_const_index;
        // A constant counts as an address only if it is as wide as one: DW_OP_const4u in a unit
        // with 4-byte addresses, DW_OP_const8u in one with 8-byte addresses.
        if (!is_indexed && op.code != DW_OP_addr && !(op.code == DW_OP_const4u && size == 4) &&
            !(op.code == DW_OP_const8u && size == 8))
            return std::nullopt;
        // The operation that turns the offset into an address must come next and be the last of
        // the piece.
        if (in.u8() != DW_OP_GNU_push_tls_address || !at_end_of_piece(in))
            return std::nullopt;
        return string_printf("a thread-local variable at offset 0x%s in the thread-local storage for `%s'",
                             address_digits(is_indexed ? unit_address_at_index(unit_, op.number) : op.number),
                             per_cu_objfile(unit_)->name);
    }

    const symbol* sym_;
    core_addr address_;
};

} // namespace

void exprloc_describe_location(const symbol* sym, core_addr address, ui_file& stream)
{
    // A symbol with a list works here as well, since the expression that holds at `address` is
    // picked first. If none holds there, nothing is printed.
    const exprloc_baton location = symbol_location_at(sym, address);
    location_describer(sym, address, *location.per_cu, stream).describe_location_expression(location.data);
}

void loclist_describe_location(const symbol* sym, core_addr, ui_file& stream)
{
    using entry_kind = location_list_entry::kind_type;
    // Only for a symbol whose place is a list: std::get throws for one that holds a single
    // expression.
    const auto& list = std::get<loclist_baton>(dwarf_location_of(sym).place);
    kivarch* arch = objfile_arch(per_cu_objfile(*list.per_cu));

    filtered_fputs("multi-location:\n", stream);
    for (location_list_reader reader(list);;) {
        switch (const location_list_entry entry = reader.next(); entry.kind) {
        case entry_kind::end: return;
        case entry_kind::corrupt:
            throw_formatted_error("Corrupted DWARF expression for symbol \"%s\".", sym->print_name());
        case entry_kind::base_address:
            // Shown for information. The reader has already taken over the new base, and the
            // ranges that follow come out with it added.
            filtered_fprintf(stream, "  Base address %s", format_target_address(arch, entry.low));
            break;
        case entry_kind::range:
            filtered_fprintf(stream, "  Range %s-%s: ", format_target_address(arch, entry.low),
                             format_target_address(arch, entry.high));
            // The start of the range, not the address the caller gave, decides which function's
            // frame base is used. A list can thus be described without a current pc.
            location_describer(sym, entry.low, *list.per_cu, stream).describe_location_expression(entry.expression);
            filtered_fputs("\n", stream);
        }
    }
}

} // namespace kiv
