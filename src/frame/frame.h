// The call stack of the current thread: a chain of frames built lazily from the innermost outward.
//
// Every frame pointer dies at the next reinit_frame_cache, which any assignment, register write or call into the
// program causes. Across an evaluation keep a frame_id, and find the frame again with frame_find_by_id.
//
// get_frame_X(frame) tells X of the frame; frame_unwind_X(frame) tells X of its caller. The _if_available forms
// answer nothing where the plain forms raise the not-available error.

#pragma once

#include "arch/arch_types.h"
#include "frame/frame_id.h"
#include "lang/language_number.h"

#include <memory>
#include <optional>
#include <string_view>

namespace kiv {

struct address_space;
struct block;
struct frame_record;
struct program_space;
struct sal_record;
struct symbol;
struct value;

enum frame_type {
    NORMAL_FRAME,
    DUMMY_FRAME,     // where a call made by the debugger enters the program
    INLINE_FRAME,    // artificial: an inlined function
    TAIL_CALL_FRAME, // artificial: a function that was left by a tail call
    SIGTRAMP_FRAME,
    ARCH_FRAME,
    SENTINEL_FRAME, // inside the innermost frame; it holds the register cache
};

// Why a frame has no caller. From `unavailable` on they are errors.
enum class frame_stop_reason { none, null_id, outermost, unavailable, inner_id, same_id, no_saved_pc };

// "set debug frame".
extern int frame_debug;

// The chain.

bool has_stack_frames();
frame_record* get_current_frame(); // the innermost; an error if there is no stack
void reinit_frame_cache();

// The caller as the user sees it: null at main, at the entry point and at the backtrace limit too.
frame_record* get_prev_frame(frame_record* frame);

// The caller without those limits.
frame_record* get_prev_frame_1(frame_record* frame);

frame_record* get_next_frame(frame_record* frame); // null for the innermost
frame_record* frame_find_by_id(const frame_id& id);

// The first real frame at or outward of this one; null if the chain ends first.
frame_record* skip_artificial_frames(frame_record* frame);

// Moves `offset` frames outward (inward if negative). What is left in `offset` is the part that could not be moved.
frame_record* find_relative_frame(frame_record* frame, int& offset);

// A frame at addresses given by the user, outside the chain.
frame_record* create_new_frame(core_addr stack_address, core_addr pc);

frame_stop_reason get_frame_unwind_stop_reason(frame_record* frame);
const char* frame_stop_reason_string(frame_stop_reason reason);

// The selected frame.

void select_frame(frame_record* frame); // null is allowed; may change the current language

// Selects the innermost frame if none is selected. With no stack it raises `message`, if given.
frame_record* get_selected_frame(std::string_view message = {});

frame_record* get_selected_frame_if_any(); // the same, but null with no stack
frame_record* selected_frame_or_null();    // creates and selects nothing

// The language of the selected frame's source; language_unknown if that cannot be told.
language_number get_frame_language();

// Facts about a frame.

int frame_relative_level(const frame_record* frame); // -1 for null
frame_type get_frame_type(frame_record* frame);
frame_id get_frame_id(frame_record* frame);       // null_frame_id for null
// Also null_frame_id where the frame's pc is not available, as in a core file without registers or a trace frame
// that collected none: such a frame can still be selected again by its level.
frame_id get_frame_id_if_available(frame_record* frame);
frame_id get_stack_frame_id(frame_record* frame); // of the first real frame at or outward of it
kivarch* get_frame_arch(frame_record* frame);
program_space* get_frame_program_space(const frame_record* frame);
address_space* get_frame_address_space(const frame_record* frame);

core_addr get_frame_pc(frame_record* frame);
std::optional<core_addr> get_frame_pc_if_available(frame_record* frame);

// An address that is certain to lie in the frame's function: one less than the pc if that is a return address.
core_addr get_frame_address_in_block(frame_record* frame);
std::optional<core_addr> get_frame_address_in_block_if_available(frame_record* frame);

// The entry of the frame's function; 0 if unknown.
core_addr get_frame_func(frame_record* frame);
std::optional<core_addr> get_frame_func_if_available(frame_record* frame);

core_addr get_frame_sp(frame_record* frame);
core_addr get_frame_base(frame_record* frame); // the stack address of its identity

// What frame-relative debug information is relative to; 0 unless the frame is a normal one.
core_addr get_frame_base_address(frame_record* frame);
core_addr get_frame_locals_address(frame_record* frame);
core_addr get_frame_args_address(frame_record* frame);

// The source position; for a frame with inlined callees, that of the call.
sal_record find_frame_sal(frame_record* frame);

// These give null without symbols.
const block* get_frame_block(frame_record* frame);
symbol* get_frame_function(frame_record* frame);
const block* get_selected_block(); // null with no stack

// The first frame at or outward of the selected one that is executing within the block, or null.
frame_record* block_innermost_frame(const block* scope);

// Facts about the caller.

kivarch* frame_unwind_arch(frame_record* frame);
core_addr frame_unwind_pc(frame_record* frame);
program_space* frame_unwind_program_space(const frame_record* frame);

// These pass over artificial frames. The identity is null_frame_id if there is no caller.
frame_id frame_unwind_caller_id(frame_record* frame);
core_addr frame_unwind_caller_pc(frame_record* frame);
std::optional<core_addr> frame_unwind_caller_pc_if_available(frame_record* frame);
kivarch* frame_unwind_caller_arch(frame_record* frame);

// Registers. A buffer for a whole register must be at least as long as the register.

value* get_frame_register_value(frame_record* frame, int regnum);
value* frame_unwind_register_value(frame_record* frame, int regnum);

// An error if the register is optimized out or unavailable.
void get_frame_register(frame_record* frame, int regnum, std::span<byte> buffer);
void frame_unwind_register(frame_record* frame, int regnum, std::span<byte> buffer);
ulongest get_frame_register_unsigned(frame_record* frame, int regnum);
ulongest frame_unwind_register_unsigned(frame_record* frame, int regnum);

// False, with zeros in the buffer, if the register is optimized out or unavailable.
bool frame_register_read(frame_record* frame, int regnum, std::span<byte> buffer);

// Fills the buffer from `offset` bytes into the register, running on into the following registers.
register_availability get_frame_register_bytes(frame_record* frame, int regnum, int offset, std::span<byte> buffer);

// These write wherever the register is kept. The caller must throw the frame cache away afterwards.
void put_frame_register(frame_record* frame, int regnum, std::span<const byte> bytes);
void put_frame_register_bytes(frame_record* frame, int regnum, int offset, std::span<const byte> bytes);

// A snapshot of the frame's registers.
std::unique_ptr<regcache> frame_save_registers(frame_record* frame);

// Makes the frame's caller the innermost frame of the thread.
void frame_pop(frame_record* frame);

// False, rather than an error, if the memory cannot be read.
bool safe_frame_read_memory(frame_record* frame, core_addr address, std::span<byte> buffer);

} // namespace kiv
