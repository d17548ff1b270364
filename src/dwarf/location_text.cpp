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
#include "dwarf/settings.h"
#include "lang/type_print.h"
#include "symtab/block.h"
#include "symtab/objfile.h"
#include "ui/output.h"

namespace kiv {
namespace {

bool at_end_of_piece(const byte_cursor& in)
{
    return in.at_end() || is_piece_op(in.peek());
}

bool is_in_run(unsigned op, dwarf_op first)
{
    return op >= first && op < first + 32u;
}

// What the two manners of description have in common.
class expression_printer {
protected:
    expression_printer(dwarf2_per_cu& unit, ui_file& stream)
        : unit_(unit), header_(per_cu_header_of(unit)), arch_(objfile_arch(per_cu_objfile(unit))), stream_(stream)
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
        const std::string_view name = regnum ? kivarch_register_name(arch_, *regnum) : "";
        return name.empty() ? unsigned_decimal_string(dwarf_reg) : std::string(name);
    }

    std::string address_digits(ulongest address) const
    {
        return hex_minimal(address, static_cast<int>(header_.address_size));
    }

    dwarf2_per_cu& unit_;
    const comp_unit_head header_;
    kivarch* arch_;
    ui_file& stream_;
};

// One operation to a line, like assembly code.
class expression_lister : expression_printer {
public:
    expression_lister(dwarf2_per_cu& unit, ui_file& stream, const byte* start)
        : expression_printer(unit, stream), start_(start)
    {}

    // Without `all` it stops in front of the next piece operation.
    void disassemble_dwarf_expression(byte_cursor& in, int indent, bool all) const
    {
        check_host_stack();
        while (all ? !in.at_end() : !at_end_of_piece(in)) {
            const std::ptrdiff_t position = in.position() - start_;
            const unsigned op = in.u8();
            const char* name = dwarf_op_name(op);
            if (!name)
                throw_formatted_error("Unrecognized DWARF opcode 0x%02x at %ld", op, position);
            print("  %*ld: %s", indent + 4, position, name);

            if (op == DW_OP_GNU_entry_value) {
                byte_cursor inner(dwarf_read_bytes(in, dwarf_read_uleb128(in)), in.order());
                print("\n");
                disassemble_dwarf_expression(inner, indent + 2, all);
            } else {
                print_operands(op, in);
                print("\n");
            }
        }
    }

private:
    void print_operands(unsigned op, byte_cursor& in) const
    {
        if (is_in_run(op, DW_OP_reg0))
            return print(" [$%s]", register_name(op - DW_OP_reg0));
        if (is_in_run(op, DW_OP_breg0))
            return print(" %d [$%s]", dwarf_read_sleb128(in), register_name(op - DW_OP_breg0));
        if (const std::optional<ulongest> number = read_constant_operand(op, in)) {
            const bool is_signed = (op - DW_OP_const1u) % 2 != 0;
            return is_signed ? print(" %d", static_cast<longest>(*number)) : print(" %u", *number);
        }

        switch (op) {
        case DW_OP_addr: return print(" 0x%s", address_digits(dwarf_read_unsigned(in, header_.address_size)));
        case DW_OP_GNU_addr_index: return print(" 0x%x", unit_address_at_index(unit_, dwarf_read_uleb128(in)));
        case DW_OP_GNU_const_index: return print(" %u", unit_address_at_index(unit_, dwarf_read_uleb128(in)));
        case DW_OP_plus_uconst: return print(" %u", dwarf_read_uleb128(in));
        case DW_OP_fbreg: return print(" %d", dwarf_read_sleb128(in));
        case DW_OP_pick:
        case DW_OP_deref_size:
        case DW_OP_xderef_size: return print(" %u", dwarf_read_unsigned(in, 1));
        case DW_OP_bra: return print(" %ld", branch_target(in));
        case DW_OP_skip: return print(" to %ld", branch_target(in));
        case DW_OP_piece: return print(" %u (bytes)", dwarf_read_uleb128(in));
        case DW_OP_implicit_value: return print(" %u", dwarf_read_bytes(in, dwarf_read_uleb128(in)).size());
        case DW_OP_call2: return print(" offset %x", dwarf_read_unsigned(in, 2));
        case DW_OP_call4:
        case DW_OP_GNU_parameter_ref: return print(" offset %x", dwarf_read_unsigned(in, 4));
        case DW_OP_call_ref: return print(" offset %x", dwarf_read_unsigned(in, header_.offset_width));
        default: print_compound_operands(op, in);
        }
    }

    void print_compound_operands(unsigned op, byte_cursor& in) const
    {
        switch (op) {
        case DW_OP_regx:
        case DW_OP_bregx: {
            const ulongest number = dwarf_read_uleb128(in);
            if (op == DW_OP_regx)
                return print(" %u [$%s]", number, register_name(number));
            return print(" register %u [$%s] offset %d", number, register_name(number), dwarf_read_sleb128(in));
        }
        case DW_OP_bit_piece:
            print(" size %u", dwarf_read_uleb128(in));
            return print(" offset %u (bits)", dwarf_read_uleb128(in));
        case DW_OP_GNU_implicit_pointer:
            print(" DIE %x", dwarf_read_unsigned(in, header_.ref_addr_size()));
            return print(" offset %d", dwarf_read_sleb128(in));
        case DW_OP_GNU_const_type:
            print_type(dwarf_read_uleb128(in));
            dwarf_read_bytes(in, dwarf_read_unsigned(in, 1));
            return;
        case DW_OP_GNU_regval_type: {
            const ulongest number = dwarf_read_uleb128(in);
            print_type(dwarf_read_uleb128(in));
            return print(" [$%s]", register_name(number));
        }
        case DW_OP_GNU_deref_type: {
            const ulongest size = dwarf_read_unsigned(in, 1);
            print_type(dwarf_read_uleb128(in));
            return print(" %u", size);
        }
        case DW_OP_GNU_convert:
        case DW_OP_GNU_reinterpret: {
            const ulongest die = dwarf_read_uleb128(in);
            return die == 0 ? print("<0>") : print_type(die);
        }
        }
    }

    longest branch_target(byte_cursor& in) const
    {
        const longest distance = dwarf_read_signed(in, 2);
        return in.position() - start_ + distance;
    }

    void print_type(ulongest die) const
    {
        print("<");
        if (type* named = die_type_at_unit_offset(unit_, static_cast<std::uint32_t>(die)))
            type_print(named, "", stream_, -1);
        else
            print("unknown type");
        print(" [0x%x]>", die);
    }

    const byte* start_;
};

class location_describer : expression_printer {
public:
    location_describer(const symbol* sym, core_addr address, dwarf2_per_cu& unit, ui_file& stream)
        : expression_printer(unit, stream), sym_(sym), address_(address)
    {}

    void describe_location_expression(std::span<const byte> expression) const
    {
        for (byte_cursor in(expression, kivarch_byte_order(arch_)); !in.at_end();) {
            if (in.offset() != 0)
                print(", and ");
            describe_piece(in);
        }
    }

private:
    void describe_piece(byte_cursor& in) const
    {
        const bool is_empty = !dwarf2_always_disassemble && at_end_of_piece(in);
        const bool is_listed = dwarf2_always_disassemble || (!is_empty && !say_in_words(in));
        if (is_listed) {
            print("a complex DWARF expression:\n");
            expression_lister(unit_, stream_, in.position())
                .disassemble_dwarf_expression(in, 0, dwarf2_always_disassemble);
        }
        if (in.at_end())
            return;
        if (is_listed)
            print("   ");

        const unsigned op = in.u8();
        if (!is_piece_op(op))
            throw_formatted_error("Corrupted DWARF2 expression for \"%s\".", sym_->print_name());
        const ulongest size = dwarf_read_uleb128(in);
        if (op == DW_OP_piece)
            return is_empty ? print("an empty %u-byte piece", size) : print(" [%u-byte piece]", size);
        const ulongest offset = dwarf_read_uleb128(in);
        return is_empty ? print("an empty %u-bit piece", size) : print(" [%u-bit piece, offset %u bits]", size, offset);
    }

    // Moves the cursor only if it does say something.
    bool say_in_words(byte_cursor& in) const
    {
        byte_cursor ahead = in;
        const std::optional<std::string> words = words_for(ahead.u8(), ahead);
        if (!words)
            return false;
        print("%s", *words);
        in = ahead;
        return true;
    }

    std::optional<std::string> words_for(unsigned op, byte_cursor& in) const
    {
        if (is_in_run(op, DW_OP_reg0))
            return "a variable in $" + register_name(op - DW_OP_reg0);
        if (op == DW_OP_regx)
            return "a variable in $" + register_name(dwarf_read_uleb128(in));
        if (is_in_run(op, DW_OP_lit0) && in.u8() == DW_OP_stack_value)
            return string_printf("the constant %d", op - DW_OP_lit0);
        if (op == DW_OP_fbreg)
            return frame_offset_words(in);
        return thread_local_words(op, in);
    }

    std::optional<std::string> frame_offset_words(byte_cursor& in) const
    {
        const longest offset = dwarf_read_sleb128(in);
        if (!at_end_of_piece(in))
            return std::nullopt;

        const block* scope = block_for_pc(address_);
        if (!scope)
            throw_formatted_error("No block found for address for symbol \"%s\".", sym_->print_name());
        const symbol* function = block_containing_noninlined_function(scope);
        if (!function)
            throw_formatted_error("No function found for block for symbol \"%s\".", sym_->print_name());

        byte_cursor base(func_frame_base_block(function, address_), in.order());
        const unsigned op = base.u8();
        const bool has_offset = is_in_run(op, DW_OP_breg0);
        if (!has_offset && !is_in_run(op, DW_OP_reg0))
            return std::nullopt;
        const unsigned number = op - (has_offset ? DW_OP_breg0 : DW_OP_reg0);
        const longest base_offset = has_offset ? dwarf_read_sleb128(base) : 0;
        if (has_offset && !base.at_end())
            throw_formatted_error("Unexpected opcode after DW_OP_breg%u for symbol \"%s\".", number,
                                  sym_->print_name());
        return string_printf("a variable at frame base reg $%s offset %d+%d", register_name(number), base_offset,
                             offset);
    }

    std::optional<std::string> thread_local_words(unsigned op, byte_cursor& in) const
    {
        const unsigned size = header_.address_size;
        const bool is_indexed = op == DW_OP_GNU_const_index;
        if (!is_indexed && op != DW_OP_addr && !(op == DW_OP_const4u && size == 4) &&
            !(op == DW_OP_const8u && size == 8))
            return std::nullopt;
        const ulongest operand = is_indexed ? in.uleb128() : in.unsigned_of_size(size);
        if (in.u8() != DW_OP_GNU_push_tls_address || !at_end_of_piece(in))
            return std::nullopt;
        return string_printf("a thread-local variable at offset 0x%s in the thread-local storage for `%s'",
                             address_digits(is_indexed ? unit_address_at_index(unit_, operand) : operand),
                             per_cu_objfile(unit_)->name);
    }

    const symbol* sym_;
    core_addr address_;
};

} // namespace

void exprloc_describe_location(const symbol* sym, core_addr address, ui_file& stream)
{
    const exprloc_baton location = symbol_location_at(sym, address);
    location_describer(sym, address, *location.per_cu, stream).describe_location_expression(location.data);
}

void loclist_describe_location(const symbol* sym, core_addr, ui_file& stream)
{
    using entry_kind = location_list_entry::kind_type;
    const auto& list = *static_cast<const loclist_baton*>(sym->location_data);
    kivarch* arch = objfile_arch(per_cu_objfile(*list.per_cu));

    filtered_fputs("multi-location:\n", stream);
    for (location_list_reader reader(list);;) {
        switch (const location_list_entry entry = reader.next(); entry.kind) {
        case entry_kind::end: return;
        case entry_kind::corrupt:
            throw_formatted_error("Corrupted DWARF expression for symbol \"%s\".", sym->print_name());
        case entry_kind::base_address:
            filtered_fprintf(stream, "  Base address %s", format_target_address(arch, entry.low));
            break;
        case entry_kind::range:
            filtered_fprintf(stream, "  Range %s-%s: ", format_target_address(arch, entry.low),
                             format_target_address(arch, entry.high));
            location_describer(sym, entry.low, *list.per_cu, stream).describe_location_expression(entry.expression);
            filtered_fputs("\n", stream);
        }
    }
}

} // namespace kiv
