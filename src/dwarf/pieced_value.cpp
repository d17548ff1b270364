// Gathering a value from its pieces, and scattering a new one back into them.
#include "dwarf/pieced_value.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "dwarf/bit_copy.h"
#include "dwarf/die_services.h"
#include "dwarf/per_objfile.h"
#include "frame/frame.h"
#include "symtab/objfile.h"
#include "target/memory.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_lookup.h"

#include <algorithm>

namespace kiv {
namespace {

// The bits of one piece that a value, or a range of its bits, takes.
struct piece_run {
    // Points into the closure's own list of pieces, so a run is good only as long as that list is
    // neither resized nor moved.
    const dwarf_piece* piece;
    ulongest skipped;  // bits of the piece in front of the run
    ulongest position; // of the run in the range
    ulongest count;
};

// A run of bits as whole bytes of the memory or register that holds it.
struct byte_window {
    // Bits 13 to 18, for example, give first_byte 1, bit 5 and two bytes, since (5 + 6 + 7) / 8 is
    // 2, and the window is not exact. The bytes start out as zero.
    byte_window(ulongest first_bit, ulongest count)
        : first_byte(first_bit / 8), bit(first_bit % 8), bytes((bit + count + 7) / 8),
          is_exact(bit == 0 && count % 8 == 0)
    {}

    ulongest first_byte;
    // Must stay declared in front of `bytes` and `is_exact`: members are initialised in the order
    // of declaration, and both of those are worked out from it.
    ulongest bit; // where the run starts in `bytes`
    std::vector<byte> bytes;
    bool is_exact; // the bytes hold nothing but the run
};

// A bit-field counts its own bits. Anything else has a bit size of zero here and counts eight for
// each byte of its type, seen through typedefs.
ulongest bits_of(const value* v)
{
    return value_bitsize(v) ? value_bitsize(v) : ulongest{8} * check_typedef(value_type(v))->length;
}

// The base-class part of an object has the contents of the whole.
ulongest bits_of_contents(const value* v)
{
    return value_bitsize(v) ? value_bitsize(v) : ulongest{8} * check_typedef(value_enclosing_type(v))->length;
}

// The piece must be in a register: std::get throws for one that is held any other way.
int register_of(const dwarf_piece& piece)
{
    return std::get<dwarf_in_register>(piece.place).dwarf_reg;
}

// An implicit pointer counts as having no data, though it can still be followed through
// indirect(). A register piece that a read has lost counts as nowhere too.
bool holds_data(const piece_run& run)
{
    return run.piece->location() != DWLOC_OPTIMIZED_OUT && run.piece->location() != DWLOC_IMPLICIT_POINTER;
}

[[noreturn]] void not_an_lvalue()
{
    throw_formatted_error("Left operand of assignment is not an lvalue.");
}

// Shared by pointer with the value that it serves. It keeps the frame's id rather than the frame,
// and looks the frame up again at each use of a register. The unit is held by reference and must
// outlive it. `arch_` is that of the unit's object file; the registers themselves are reached
// through the architecture of the frame.
class pieced_value_closure final : public computed_value_ops {
public:
    pieced_value_closure(std::vector<dwarf_piece> pieces, frame_id frame, dwarf2_per_cu& unit)
        : pieces_(std::move(pieces)), frame_(frame), unit_(unit), arch_(objfile_arch(per_cu_objfile(unit)))
    {}

    void read(value* v) override
    {
        for (const piece_run& run : runs_of(v, 0, bits_of_contents(v)))
            read_run(v, run);
    }

    void write(value* to, value* from) override
    {
        const std::vector<piece_run> runs = runs_of(to, 8 * value_embedded_offset(to), bits_of(to));
        // An id that was set but no longer leads to a frame fails the whole assignment, even if
        // its pieces are in memory.
        if (frame_id_p(frame_) && !frame_find_by_id(frame_))
            not_an_lvalue();
        // Every piece is checked before the first is written, so that an unwritable one further on
        // does not leave the value half changed. It also means that the loop below meets nothing
        // but memory and registers.
        for (const piece_run& run : runs)
            check_writable(*run.piece);

        // The bits of a bit-field are the least significant ones of the new value.
        const std::span<const byte> source = value_contents(from);
        if (source.size() * 8 < bits_of(to))
            not_an_lvalue();
        // On a target with big-endian bits the least significant bits come last: a field of 5 bits
        // taken from a source of 4 bytes starts at bit 32 - 5 = 27. A value that is not a
        // bit-field is taken from bit 0.
        const ulongest start = value_bitsize(to) && bits_big_endian() ? source.size() * 8 - bits_of(to) : 0;
        for (const piece_run& run : runs) {
            if (run.piece->location() == DWLOC_MEMORY)
                write_to_memory(run, source, start + run.position);
            else
                write_to_register(run, source, start + run.position);
        }
    }

    // One run without data makes the whole range invalid. A range that meets no piece has no runs,
    // and so counts as valid.
    bool check_validity(const value* v, int bit_offset, int bit_length) override
    {
        return std::ranges::all_of(runs_of(v, bit_offset, bit_length), holds_data);
    }

    bool check_any_valid(const value* v) override
    {
        return std::ranges::any_of(runs_of(v, 0, bits_of_contents(v)), holds_data);
    }

    // The test for an empty list is needed because all_of is true of nothing: a range outside the
    // pieces must not pass for a synthetic pointer.
    bool check_synthetic_pointer(const value* v, int bit_offset, int bit_length) override
    {
        const std::vector<piece_run> runs = runs_of(v, bit_offset, bit_length);
        return !runs.empty() && std::ranges::all_of(runs, [](const piece_run& run) {
            return run.piece->location() == DWLOC_IMPLICIT_POINTER;
        });
    }

    // Null means that this is not a pointer that was done away with; that is decided by its type
    // and by the piece that its first bit falls in.
    value* indirect(value* pointer) override
    {
        const type* pointer_type = check_typedef(value_type(pointer));
        const std::vector<piece_run> runs = runs_of(pointer, 0, bits_of(pointer));
        if (pointer_type->code() != TYPE_CODE_PTR || runs.empty() ||
            runs[0].piece->location() != DWLOC_IMPLICIT_POINTER)
            return nullptr;
        const dwarf_piece& piece = *runs[0].piece;
        // What is left of the piece from the run's start must be just the pointer. A 64-bit
        // pointer that starts 32 bits into a 64-bit piece leaves 32 and is refused.
        if (piece.bit_size - runs[0].skipped != bits_of(pointer))
            throw_formatted_error("Invalid use of DW_OP_GNU_implicit_pointer");

        // The pointer itself reads as zero, plus whatever arithmetic has added to it since.
        frame_record* frame = get_selected_frame("No frame selected.");
        const auto& target = std::get<dwarf_implicit_pointer>(piece.place);
        // The low 32 bits are taken as signed, so that a pointer moved back works: one that now
        // reads as 0xfffffffc counts as -4, and with a byte offset of 8 the target is at 4.
        const longest offset = static_cast<std::int32_t>(value_as_address(pointer)) + target.byte_offset;
        // The address in the frame is handed over as a function, so it is not worked out unless
        // the lookup calls for it. The frame is the selected one, not the one that the pieces were
        // made for.
        const exprloc_baton object =
            die_location_block(unit_, target.target_die, [&] { return get_frame_address_in_block(frame); });
        return dwarf_evaluate_pointee(pointer_type->target_type(), frame, object, offset);
    }

private:
    bool bits_big_endian() const { return kivarch_bits_big_endian(arch_); }

    // Lays the wanted bits over the pieces in their order. With two pieces of 32 bits, skipping 24
    // and wanting 16 gives 8 bits of the first from its bit 24, at position 0, and 8 bits of the
    // second from its bit 0, at position 8. If the pieces end too soon, the runs cover less than
    // was wanted.
    std::vector<piece_run> runs_of(const value* v, ulongest bit_offset, ulongest wanted) const
    {
        // The offset of a bit-field counts from the value that it is part of.
        ulongest to_skip = 8 * static_cast<ulongest>(value_offset(v)) + bit_offset;
        if (value_bitsize(v))
            to_skip +=
                value_bitpos(v) + (value_parent(v) ? 8 * static_cast<ulongest>(value_offset(value_parent(v))) : 0);

        std::vector<piece_run> runs;
        for (ulongest position = 0; const dwarf_piece& piece : pieces_) {
            const ulongest skipped = std::min(to_skip, piece.bit_size);
            const ulongest count = std::min(piece.bit_size - skipped, wanted - position);
            // The count is zero for a piece that is skipped whole and for those after the range is
            // full; neither makes a run.
            if (count != 0)
                runs.push_back({&piece, skipped, position, count});
            to_skip -= skipped;
            position += count;
        }
        return runs;
    }

    // A piece of a register or of a number is its least significant bits, after the piece's own offset. This gives
    // where a run starts in one of so many bits: a negative place if the piece is wider than that.
    longest first_bit_in_number(const piece_run& run, ulongest number_bits) const
    {
        // For a piece of 8 bits with no offset in a number of 32, the run starts at bit 24 if the
        // target is big-endian and at bit 0 if not. A big-endian piece of 64 bits in that number
        // gives 32 - 64 = -32: the unsigned subtraction wraps, and the cast turns it into the
        // negative place.
        const dwarf_piece& piece = *run.piece;
        const bool is_big_endian = kivarch_byte_order(arch_) == byte_order::big;
        return static_cast<longest>(
            (is_big_endian ? number_bits - piece.bit_offset - piece.bit_size : piece.bit_offset) + run.skipped);
    }

    // A piece that is wider than its register runs on into the following ones.
    byte_window register_window(const piece_run& run, kivarch* arch, int regnum) const
    {
        // Taking the larger size keeps a wide piece from starting at a negative place: 64 bits in
        // a 32-bit big-endian register start at 0 instead of -32. What is still negative comes
        // from the piece's own offset.
        const ulongest bits = std::max<ulongest>(8 * register_size(arch, regnum), run.piece->bit_size);
        const longest first_bit = first_bit_in_number(run, bits);
        // The upper limit is there because the callers pass the window's first byte on as an int.
        if (first_bit < 0 || first_bit > INT32_MAX)
            throw_formatted_error("Invalid piece of DWARF register number %d", register_of(*run.piece));
        return {static_cast<ulongest>(first_bit), run.count};
    }

    void read_run(value* v, const piece_run& run)
    {
        const dwarf_piece& piece = *run.piece;
        switch (piece.location()) {
        case DWLOC_MEMORY: {
            const auto& memory = std::get<dwarf_in_memory>(piece.place);
            byte_window window(piece.bit_offset + run.skipped, run.count);
            read_value_memory(v, static_cast<int>(run.position / 8), memory.on_stack,
                              memory.address + static_cast<core_addr>(window.first_byte), window.bytes);
            return deliver(v, run, window.bytes, static_cast<longest>(window.bit));
        }
        case DWLOC_REGISTER: return read_from_register(v, run);
        case DWLOC_STACK: {
            const std::span<const byte> number = value_contents(std::get<dwarf_computed>(piece.place).number.get());
            return deliver(v, run, number, first_bit_in_number(run, 8 * number.size()));
        }
        // The bytes of a literal are counted from their front, whatever the byte order, so the
        // place does not go through first_bit_in_number.
        case DWLOC_LITERAL:
            return deliver(v, run, std::get<dwarf_literal>(piece.place).bytes,
                           static_cast<longest>(piece.bit_offset + run.skipped));
        case DWLOC_IMPLICIT_POINTER: return;
        // One piece that is nowhere marks the value as a whole; check_validity tells which of its
        // bits are affected.
        case DWLOC_OPTIMIZED_OUT: return set_value_optimized_out(v, true);
        }
    }

    void read_from_register(value* v, const piece_run& run)
    {
        frame_record* frame = frame_find_by_id(frame_);
        // Without its frame the register cannot be read, so the value is marked as optimized out
        // and no error is thrown. A write in the same state does throw.
        if (!frame)
            return lose_register(v, run);
        kivarch* arch = get_frame_arch(frame);
        const int regnum = require_dwarf_register(arch, register_of(*run.piece));
        byte_window window = register_window(run, arch, regnum);

        switch (get_frame_register_bytes(frame, regnum, static_cast<int>(window.first_byte), window.bytes)) {
        case register_availability::available: return deliver(v, run, window.bytes, static_cast<longest>(window.bit));
        case register_availability::optimized_out: return lose_register(v, run);
        case register_availability::unavailable:
            // Whole bytes are marked, including those that the run only touches: a run of 8 bits
            // at position 12 marks two bytes from byte 1, as (4 + 8 + 7) / 8 is 2.
            return mark_value_bytes_unavailable(v, static_cast<int>(run.position / 8),
                                                static_cast<int>((run.position % 8 + run.count + 7) / 8));
        }
    }

    // The piece is then as good as nowhere, which is what the checks of validity go by.
    void lose_register(value* v, const piece_run& run)
    {
        // The run's pointer is to const, so the piece is found again by its index. Changing it in
        // place leaves the pointers of the other runs good. The change lasts as long as the
        // closure: later reads do not try the register again, and writes to the piece are refused.
        pieces_[static_cast<std::size_t>(run.piece - pieces_.data())].place = dwarf_nowhere{};
        set_value_optimized_out(v, true);
    }

    // Bits of the run that lie outside `source` stay zero.
    void deliver(value* v, const piece_run& run, std::span<const byte> source, longest first_bit) const
    {
        // `missing` counts the bits of the run in front of the source. With a first bit of -32 and
        // a run of 64 over 4 bytes, 32 are missing, and the 32 bits of the source go to the run's
        // position plus 32. Negating after the cast to unsigned avoids signed overflow.
        const ulongest missing = first_bit < 0 ? -static_cast<ulongest>(first_bit) : 0;
        const auto start = static_cast<ulongest>(std::max<longest>(first_bit, 0));
        if (missing >= run.count || start >= 8 * source.size())
            return;
        const ulongest count = std::min(run.count - missing, 8 * source.size() - start);
        copy_bitwise(value_contents_all_raw(v), run.position + missing, source, start, count, bits_big_endian());
    }

    // Memory can be written without a frame, a register cannot. Literals, computed numbers,
    // implicit pointers and pieces that are nowhere have no place to take a new value.
    void check_writable(const dwarf_piece& piece) const
    {
        if (piece.location() == DWLOC_MEMORY)
            return;
        if (piece.location() != DWLOC_REGISTER || !frame_id_p(frame_))
            not_an_lvalue();
        if (!dwarf_reg_to_regnum(arch_, register_of(piece)))
            throw_formatted_error("Unable to write to DWARF register number %s",
                                  format_target_address(arch_, static_cast<core_addr>(register_of(piece))));
    }

    void write_to_memory(const piece_run& run, std::span<const byte> source, ulongest source_bit) const
    {
        byte_window window(run.piece->bit_offset + run.skipped, run.count);
        const core_addr address =
            std::get<dwarf_in_memory>(run.piece->place).address + static_cast<core_addr>(window.first_byte);
        // The bits around the run must survive. A run of 8 bits from bit 4 takes two bytes, of
        // which 8 bits belong to something else. An exact window is overwritten whole and needs no
        // read.
        if (!window.is_exact)
            read_memory(address, window.bytes);
        copy_bitwise(window.bytes, window.bit, source, source_bit, run.count, bits_big_endian());
        write_memory(address, window.bytes);
    }

    void write_to_register(const piece_run& run, std::span<const byte> source, ulongest source_bit) const
    {
        frame_record* frame = frame_find_by_id(frame_);
        if (!frame)
            not_an_lvalue();
        kivarch* arch = get_frame_arch(frame);
        const int regnum = require_dwarf_register(arch, register_of(*run.piece));
        byte_window window = register_window(run, arch, regnum);
        const auto offset = static_cast<int>(window.first_byte);

        // An exact window counts as available without being looked at, so a register whose old
        // contents are lost can still be given whole new bytes.
        const register_availability old_bits = window.is_exact
                                                   ? register_availability::available
                                                   : get_frame_register_bytes(frame, regnum, offset, window.bytes);
        // The old bits cannot be put back if they are not known, so both cases give up before
        // anything is written to this register.
        if (old_bits == register_availability::optimized_out)
            throw_formatted_error(
                "Can't do read-modify-write to update bitfield; containing word has been optimized out");
        if (old_bits == register_availability::unavailable)
            throw_error(error_code::not_available,
                        "Can't do read-modify-write to update bitfield; containing word is unavailable");

        copy_bitwise(window.bytes, window.bit, source, source_bit, run.count, bits_big_endian());
        put_frame_register_bytes(frame, regnum, offset, window.bytes);
    }

    std::vector<dwarf_piece> pieces_;
    frame_id frame_;
    dwarf2_per_cu& unit_;
    kivarch* arch_;
};

} // namespace

value* make_pieced_value(type* value_type, std::vector<dwarf_piece> pieces, frame_record* frame, dwarf2_per_cu& unit)
{
    const frame_id id = get_frame_id(frame);
    value* result =
        allocate_computed_value(value_type, std::make_shared<pieced_value_closure>(std::move(pieces), id, unit));
    // The value carries the same frame id as its closure, so both name one frame.
    value_frame_id_ref(result) = id;
    return result;
}

} // namespace kiv
