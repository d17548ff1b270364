// Reading the contents of lazy values from wherever they live.

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "arch/target_integers.h"
#include "arch/user_registers.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "frame/frame.h"
#include "target/memory.h"
#include "target/section_table.h"
#include "target/target.h"
#include "target/trace_frame.h"
#include "ui/output.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace kiv {

namespace {

// What can be read of a range while a trace frame is selected, sorted; none when all of it may be tried.
std::optional<std::vector<mem_range>> available_memory(core_addr address, std::size_t length)
{
    if (get_traceframe_number() < 0)
        return std::nullopt;
    auto collected = traceframe_available_memory(address, length);
    if (!collected)
        return std::nullopt;

    std::vector<mem_range> ranges;
    for (const auto& range : *collected)
        ranges.push_back({range.start, range.length});
    if (const section_table* sections = target_get_section_table(&current_target))
        section_table_available_memory(ranges, address, length, *sections);
    normalize_mem_ranges(ranges);
    return ranges;
}

void fetch_bitfield(value* v)
{
    value* parent = value_parent(v);
    value_contents_for_printing(parent);
    if (!value_bits_valid(parent, 8 * value_offset(v) + value_bitpos(v), value_bitsize(v)))
        throw_formatted_error("value has been optimized out");

    type* t = check_typedef(value_type(v));
    if (std::optional<longest> bits =
            unpack_value_bits_as_long(t, parent, value_offset(v), value_bitpos(v), value_bitsize(v)))
        store_signed_integer(value_contents_raw(v), type_byte_order(t), *bits);
    else
        mark_value_bytes_unavailable(v, value_embedded_offset(v), t->length);
}

frame_record* frame_of_register(value* v)
{
    frame_record* frame = frame_find_by_id(value_frame_id_ref(v));
    if (!frame) // a call in the same expression can unwind the stack
        throw_formatted_error("The frame that holds this register is no longer active.");
    return frame;
}

void trace_register_fetch(value* v, value* source)
{
    frame_record* frame = frame_of_register(v);
    kivarch* arch = get_frame_arch(frame);
    int regnum = value_regno_ref(v);
    log_printf("{ value_fetch_lazy (frame=%d,regnum=%d(%s),...) ->", frame_relative_level(frame), regnum,
               user_reg_map_regnum_to_name(arch, regnum));
    if (value_optimized_out(source)) {
        log_printf(" optimized out }\n");
        return;
    }
    if (value_lval_const(source) == lval_register)
        log_printf(" register=%d", value_regno_ref(source));
    else if (value_lval_const(source) == lval_memory)
        log_printf(" address=%s", format_target_address(arch, value_address(source)));
    else
        log_printf(" computed");
    log_printf(" bytes=[");
    for (byte b : value_contents_raw(source))
        log_printf("%02x", b);
    log_printf("] }\n");
}

// A register of an outer frame may be the same register of the next inner one, and so on, until some frame has it
// saved or the innermost has it live.
void fetch_register(value* v)
{
    KIV_ASSERT(value_offset(v) == 0);
    scoped_value_mark temporaries;
    type* t = check_typedef(value_type(v));
    value* source = v;
    while (value_lval_const(source) == lval_register && value_lazy(source))
        source = get_frame_register_value(frame_of_register(source), value_regno_ref(source));
    if (value_lazy(source))
        value_fetch_lazy(source);

    if (value_optimized_out(source)) {
        set_value_optimized_out(v, true);
    } else {
        set_value_lazy(v, false);
        value_contents_copy(v, value_embedded_offset(v), source, value_embedded_offset(source), t->length);
    }
    if (frame_debug)
        trace_register_fetch(v, source);
}

// A value whose memory cannot be read in full names the first byte that cannot be read, wherever it lies in the value.
[[noreturn]] void memory_read_failed(int status, core_addr address, std::size_t length, bool in_stack)
{
    check_memory_readable(address, length, in_stack);
    memory_error(status, address); // all of it could be read when tried again
}

// A value may claim more bytes than the memory behind it holds, as {char[2147483647]}0 does. A large one is read a
// piece at a time into a buffer that grows with what was read, so that memory that is not there fails the read
// before the whole buffer is made.
constexpr std::size_t memory_piece = 64 * 1024;

void fetch_memory(value* v)
{
    const std::size_t length = value_enclosing_type(v)->length;
    if (length <= memory_piece || length > std::numeric_limits<int>::max() || get_traceframe_number() >= 0)
        return read_value_memory(v, 0, value_stack(v), value_address(v), value_contents_all_raw(v));

    const core_addr address = value_address(v);
    std::vector<byte> bytes;
    for (std::size_t done = 0; done < length;) {
        const std::size_t piece = std::min(memory_piece, length - done);
        bytes.resize(done + piece);
        const std::span<byte> into = std::span(bytes).subspan(done, piece);
        const core_addr from = address + static_cast<core_addr>(done);
        if (int status = value_stack(v) ? target_read_stack(from, into) : target_read_memory(from, into))
            memory_read_failed(status, from, piece, value_stack(v));
        done += piece;
    }
    set_value_contents_all(v, std::move(bytes));
}

} // namespace

void check_within_address_space(wide_integer start, ulongest length)
{
    if (start < 0 || start + length > address_space_end)
        throw_formatted_error("Value out of range.");
}

core_addr checked_object_address(core_addr base, longest offset)
{
    // An address names a byte, so a part that would start at the very end has none either, even one of no bytes.
    const wide_integer address = wide_integer{base} + offset;
    check_within_address_space(address, 1);
    return static_cast<core_addr>(address);
}

core_addr value_object_address(const value* v)
{
    if (value_lval_const(v) != lval_memory)
        return value_address(v) + value_embedded_offset(v);
    return checked_object_address(value_address(v), value_embedded_offset(v));
}

void read_value_memory(value* v, int offset, bool in_stack, core_addr address, std::span<byte> buffer)
{
    if (buffer.empty())
        return;
    check_within_address_space(address, buffer.size());
    std::optional<std::vector<mem_range>> ranges = available_memory(address, buffer.size());
    if (!ranges) {
        if (const int status = in_stack ? target_read_stack(address, buffer) : target_read_memory(address, buffer))
            memory_read_failed(status, address, buffer.size(), in_stack);
        return;
    }

    longest length = std::ssize(buffer), done = 0;
    for (const mem_range& range : *ranges) {
        longest distance = longest{range.start} - address;
        longest start = std::max(distance, done), end = std::min(distance + range.length, length);
        if (start >= end)
            continue;
        mark_value_bytes_unavailable(v, offset + done, start - done);
        read_memory(address + start, buffer.subspan(start, end - start));
        done = end;
    }
    mark_value_bytes_unavailable(v, offset + done, length - done);
}

void value_fetch_lazy(value* v)
{
    KIV_ASSERT(value_lazy(v));
    lval_type kind = value_lval_const(v);
    if (value_bitsize(v))
        fetch_bitfield(v);
    else if (kind == lval_computed)
        value_computed_closure(v).read(v);
    else if (kind == lval_memory && !value_optimized_out(v))
        fetch_memory(v);
    else if (kind == lval_register && !value_optimized_out(v))
        fetch_register(v);
    else if (!value_optimized_out(v))
        KIV_INTERNAL_ERROR("Unexpected lazy value type.");
    set_value_lazy(v, false);
}

} // namespace kiv
