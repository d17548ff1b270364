// Reading and writing the registers of a frame, wherever the frames inside it have put them.

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "arch/target_integers.h"
#include "arch/user_registers.h"
#include "common/errors.h"
#include "frame/dummy_frames.h"
#include "frame/frame_record.h"
#include "frame/register_location.h"
#include "target/memory.h"
#include "ui/output.h"
#include "value/value.h"

#include <algorithm>

namespace kiv {

namespace {

// Optimized out is tested before the lval kind, because such a value may still be marked as lying
// in a register and would otherwise be given a place.
register_location location_of(value* unwound)
{
    if (value_optimized_out(unwound))
        return {register_place::optimized_out};
    switch (value_lval_const(unwound)) {
    case lval_memory: return {.place = register_place::memory, .address = value_address(unwound)};
    case lval_register: return {.place = register_place::in_register, .regnum = value_regno_ref(unwound)};
    default: return {register_place::computed};
    }
}

// A lazy value is shown without its bytes, so that tracing does not fetch it: register 5 gives "
// register=5 lazy", or " register=5 bytes=[01ff]" once two bytes are there.
std::string describe_for_trace(value* unwound)
{
    std::string text;
    switch (register_location location = location_of(unwound); location.place) {
    case register_place::optimized_out: return " optimized out";
    case register_place::in_register: text = string_printf(" register=%d", location.regnum); break;
    case register_place::memory: text = string_printf(" address=0x%x", location.address); break;
    case register_place::computed: text = " computed"; break;
    }
    if (value_lazy(unwound))
        return text + " lazy";

    text += " bytes=[";
    for (byte b : value_contents_raw(unwound))
        string_appendf(text, "%02x", b);
    return text + "]";
}

} // namespace

// Valid numbers run from 0 to kivarch_num_cooked_regs - 1. User registers are numbered after these
// and are refused here, which is why value_of_register handles them first.
void check_register_number(kivarch* arch, int regnum)
{
    if (regnum < 0 || regnum >= kivarch_num_cooked_regs(arch))
        throw_formatted_error("Bad debug information detected: There is no register number %d.", regnum);
}

// Cuts a run of bytes into one piece per register, going on into higher numbers. With 8-byte
// registers, register 3, offset 10 and length 8 give 6 bytes of register 4 from its byte 2, for
// position 0, then 2 bytes of register 5 from its byte 0, for position 6. A length of 0 gives no
// pieces and no checks.
std::vector<register_piece> split_into_registers(kivarch* arch, int regnum, int offset, std::size_t length)
{
    std::vector<register_piece> pieces;
    for (size_t position = 0; position < length; regnum++) {
        // Tested at each step, so a run that goes past the last register throws before the caller
        // has any piece to act on.
        bool exists = offset >= 0 && regnum >= 0 && regnum < kivarch_num_cooked_regs(arch);
        int size = exists ? register_size(arch, regnum) : 0;
        if (size == 0)
            throw_formatted_error("Bad debug information detected: Attempt to read %d bytes from registers.", length);
        if (offset >= size) {
            offset -= size;
            continue;
        }
        int taken = static_cast<int>(std::min<size_t>(size - offset, length - position));
        pieces.push_back({regnum, offset, static_cast<int>(position), taken});
        position += taken;
        offset = 0;
    }
    return pieces;
}

// Gives the register as it is in the caller of this frame. To read a register of a frame itself,
// pass its next frame; for the innermost one that is the sentinel, which reads the register cache.
// The value may still be lazy.
value* frame_unwind_register_value(frame_record* frame, int regnum)
{
    KIV_ASSERT(frame);
    kivarch* arch = frame_unwind_arch(frame);
    check_register_number(arch, regnum);
    if (frame_debug)
        log_printf("{ frame_unwind_register_value (frame=%d,regnum=%d(%s),...) ", frame->level, regnum,
                   user_reg_map_regnum_to_name(arch, regnum));

    value* unwound = unwinder_of(frame).prev_register(frame, frame->prologue_cache, regnum);
    KIV_ASSERT(unwound);
    if (frame_debug)
        log_printf("->%s }\n", describe_for_trace(unwound));
    return unwound;
}

value* get_frame_register_value(frame_record* frame, int regnum)
{
    return frame_unwind_register_value(frame->next, regnum);
}

// An empty buffer asks for place and availability alone. A longer one than the register needs is
// allowed, and its tail is left untouched; contents that are missing are written as zeros.
unwound_register frame_register_unwind(frame_record* frame, int regnum, std::span<byte> buffer)
{
    scoped_value_mark free_values;
    value* unwound = frame_unwind_register_value(frame, regnum);
    if (value_lazy(unwound) && !value_optimized_out(unwound))
        value_fetch_lazy(unwound);

    register_availability availability = value_optimized_out(unwound)        ? register_availability::optimized_out
                                         : value_entirely_available(unwound) ? register_availability::available
                                                                             : register_availability::unavailable;
    if (!buffer.empty()) {
        std::span<const byte> contents = value_contents_raw(unwound);
        KIV_ASSERT(contents.size() <= buffer.size());
        if (availability == register_availability::available)
            std::ranges::copy(contents, buffer.begin());
        else
            std::fill_n(buffer.begin(), contents.size(), 0);
    }
    return {location_of(unwound), availability};
}

unwound_register frame_register(frame_record* frame, int regnum, std::span<byte> buffer)
{
    return frame_register_unwind(frame->next, regnum, buffer);
}

// Follows the register inward until it is in memory, has no place, or names no frame that can be
// found. If frame 2's register is kept in register 5 of frame 1, the next round asks frame 0's
// unwinder for register 5.
register_location frame_register_unwind_location(frame_record* frame, int regnum)
{
    scoped_value_mark free_values;
    value* unwound = frame_unwind_register_value(frame, regnum);

    // A value that names no frame came from the sentinel.
    while (location_of(unwound).place == register_place::in_register) {
        frame_record* holder = frame_find_by_id(value_frame_id_ref(unwound));
        if (!holder)
            break;
        unwound = get_frame_register_value(holder, value_regno_ref(unwound));
    }
    return location_of(unwound);
}

bool frame_register_read(frame_record* frame, int regnum, std::span<byte> buffer)
{
    return frame_register(frame, regnum, buffer).availability == register_availability::available;
}

// Fills the buffer or throws, so callers need no check of their own. Only an unavailable register
// carries the code not_available, by which a handler can tell it from an optimized out one.
void frame_unwind_register(frame_record* frame, int regnum, std::span<byte> buffer)
{
    register_availability availability = frame_register_unwind(frame, regnum, buffer).availability;
    if (availability == register_availability::optimized_out)
        throw_formatted_error("Register %d was optimized out", regnum);
    if (availability == register_availability::unavailable)
        throw_error(error_code::not_available, "Register %d is not available", regnum);
}

void get_frame_register(frame_record* frame, int regnum, std::span<byte> buffer)
{
    frame_unwind_register(frame->next, regnum, buffer);
}

ulongest frame_unwind_register_unsigned(frame_record* frame, int regnum)
{
    kivarch* arch = frame_unwind_arch(frame);
    register_buffer buffer;
    frame_unwind_register(frame, regnum, buffer);
    return extract_unsigned_integer(std::span(buffer).first(register_size(arch, regnum)), kivarch_byte_order(arch));
}

ulongest get_frame_register_unsigned(frame_record* frame, int regnum)
{
    return frame_unwind_register_unsigned(frame->next, regnum);
}

// Stops at the first register that is not available. Earlier pieces have been copied by then, so
// the buffer is complete only if the result is available.
register_availability get_frame_register_bytes(frame_record* frame, int regnum, int offset, std::span<byte> buffer)
{
    for (const register_piece& piece : split_into_registers(get_frame_arch(frame), regnum, offset, buffer.size())) {
        register_buffer whole;
        register_availability availability = frame_register(frame, piece.regnum, whole).availability;
        if (availability != register_availability::available)
            return availability;
        std::copy_n(whole.begin() + piece.offset, piece.length, buffer.begin() + piece.position);
    }
    return register_availability::available;
}

// Writes to wherever the register is kept now, perhaps a stack slot or a register with another
// number. The two refusals throw before anything is written.
void put_frame_register(frame_record* frame, int regnum, std::span<const byte> bytes)
{
    switch (register_location location = frame_register_unwind_location(frame->next, regnum); location.place) {
    case register_place::optimized_out: throw_formatted_error("Attempt to assign to a value that was optimized out.");
    case register_place::computed: throw_formatted_error("Attempt to assign to an unmodifiable value.");
    case register_place::in_register: regcache_cooked_write(get_current_regcache(), location.regnum, bytes); break;
    case register_place::memory:
        // The caller may pass a whole register_buffer, so the bytes are cut to the register's
        // size, or the write would run over what follows the slot in memory.
        write_memory(location.address, bytes.first(register_size(get_frame_arch(frame), regnum)));
        break;
    }
}

void put_frame_register_bytes(frame_record* frame, int regnum, int offset, std::span<const byte> bytes)
{
    kivarch* arch = get_frame_arch(frame);
    for (const register_piece& piece : split_into_registers(arch, regnum, offset, bytes.size())) {
        register_buffer whole{};
        // A register is written whole, so a partial piece is merged into its present contents: to
        // change 2 bytes at offset 4 of an 8-byte register, all 8 are read, bytes 4 and 5
        // replaced, and 8 written back.
        if (piece.length < register_size(arch, piece.regnum))
            frame_register_read(frame, piece.regnum, whole);
        std::copy_n(bytes.begin() + piece.position, piece.length, whole.begin() + piece.offset);
        put_frame_register(frame, piece.regnum, whole);
    }
}

// Copies the registers as this frame sees them, not the innermost one. An optimized out register
// is recorded as REG_UNAVAILABLE too.
std::unique_ptr<regcache> frame_save_registers(frame_record* frame)
{
    regcache_ptr snapshot = regcache_xmalloc(get_frame_arch(frame), frame->aspace);
    regcache_save(snapshot.get(), [&](int regnum, std::span<byte> buffer) {
        return frame_register_read(frame, regnum, buffer) ? REG_VALID : REG_UNAVAILABLE;
    });
    return snapshot;
}

// Makes the caller current by loading its registers into the register cache. A dummy frame is
// popped by its identity instead.
void frame_pop(frame_record* frame)
{
    if (get_frame_type(frame) == DUMMY_FRAME) {
        dummy_frame_pop(get_frame_id(frame));
        return;
    }

    // A function that made a tail call has already returned, and so has the code inlined into it; inlined code of a
    // caller that still runs has that caller's registers.
    frame_record* caller = skip_artificial_frames(get_prev_frame_1(frame));
    if (!caller)
        throw_formatted_error("Cannot pop the initial frame.");

    // Every register is read before any is written, since unwinding one may need the present value of another.
    regcache_ptr snapshot = frame_save_registers(caller);
    // From here on only the snapshot is used, and neither frame nor caller is touched after the
    // reset.
    reinit_frame_cache();
    regcache_cpy(get_current_regcache(), snapshot.get());
}

} // namespace kiv
