// Where a frame is: its architecture, pc, function, block and source line. All of it follows from what the unwinder
// of the next inner frame says about its caller.

#include "arch/kivarch.h"
#include "common/errors.h"
#include "frame/frame_record.h"
#include "frame/function_lookup.h"
#include "frame/inline_frames.h"
#include "ruk/architecture.h"
#include "run/thread.h"
#include "symtab/block.h"
#include "symtab/source_position.h"
#include "symtab/symbol.h"
#include "target/transfer.h"
#include "ui/output.h"

namespace kiv {

namespace {

core_addr require_pc(std::optional<core_addr> address)
{
    if (!address)
        throw_error(error_code::not_available, "PC not available");
    return *address;
}

std::optional<core_addr> ask_unwind_pc(frame_record* frame)
{
    kivarch* arch = frame_unwind_arch(frame);
    if (!kivarch_unwind_pc_p(arch))
        KIV_INTERNAL_ERROR("No unwind_pc method");
    try {
        return kivarch_unwind_pc(arch, frame);
    } catch (const error_exception& error) {
        if (error.code != error_code::not_available)
            throw;
        return std::nullopt;
    }
}

std::optional<core_addr> frame_unwind_pc_if_available(frame_record* frame)
{
    if (!frame->prev_pc.computed) {
        std::optional<core_addr> pc = ask_unwind_pc(frame);
        frame->prev_pc = {true, pc};
        if (frame_debug)
            log_printf("{ frame_unwind_pc (this_frame=%d) -> %s }\n", frame->level,
                       pc ? string_printf("0x%x", *pc) : "<unavailable>");
    }
    return frame->prev_pc.address;
}

// Whether the frame was left by a call, rather than stopped or interrupted.
bool pc_is_return_address(frame_record* frame)
{
    frame_record* callee = frame->next;
    while (get_frame_type(callee) == INLINE_FRAME)
        callee = callee->next;
    if (get_frame_type(callee) != NORMAL_FRAME && get_frame_type(callee) != TAIL_CALL_FRAME)
        return false;
    frame_type type = get_frame_type(frame);
    return type == NORMAL_FRAME || type == INLINE_FRAME || type == TAIL_CALL_FRAME;
}

sal_record call_site_of_inlined_callee(frame_record* frame)
{
    frame_record* callee = get_next_frame(frame);
    const symbol* function = callee ? get_frame_function(callee) : inline_skipped_symbol(inferior_ptid);
    KIV_ASSERT(function);
    if (function->line == 0)
        return {.pspace = frame->pspace, .pc = get_frame_pc(frame)};
    return {.pspace = frame->pspace, .symtab = function->symtab, .line = function->line};
}

} // namespace

int frame_relative_level(const frame_record* frame)
{
    return frame ? frame->level : -1;
}

frame_type get_frame_type(frame_record* frame)
{
    return unwinder_of(frame).type;
}

program_space* get_frame_program_space(const frame_record* frame)
{
    return frame->pspace;
}

program_space* frame_unwind_program_space(const frame_record* frame)
{
    KIV_ASSERT(frame);
    return frame->pspace;
}

address_space* get_frame_address_space(const frame_record* frame)
{
    return frame->aspace;
}

kivarch* frame_unwind_arch(frame_record* frame)
{
    if (!frame->prev_arch) {
        frame->prev_arch = unwinder_of(frame).prev_arch(frame, frame->prologue_cache);
        if (frame_debug)
            log_printf("{ frame_unwind_arch (next_frame=%d) -> %s }\n", frame->level,
                       kivarch_ruk_arch_info(frame->prev_arch)->printable_name);
    }
    return frame->prev_arch;
}

kivarch* get_frame_arch(frame_record* frame)
{
    return frame_unwind_arch(frame->next);
}

kivarch* frame_unwind_caller_arch(frame_record* frame)
{
    frame_record* real = skip_artificial_frames(frame);
    return frame_unwind_arch(real ? real : frame);
}

core_addr frame_unwind_pc(frame_record* frame)
{
    return require_pc(frame_unwind_pc_if_available(frame));
}

// The pc at which control comes back, in the caller that frame_unwind_caller_id names: a function that has left by a
// tail call is never returned to, nor is the code inlined into it, whose pc is only where the call was made.
std::optional<core_addr> frame_unwind_caller_pc_if_available(frame_record* frame)
{
    frame_record* real = skip_artificial_frames(frame);
    if (!real)
        return std::nullopt;
    if (frame_record* returned_to = skip_artificial_frames(get_prev_frame_1(real)))
        return get_frame_pc_if_available(returned_to);
    return frame_unwind_pc_if_available(real);
}

core_addr frame_unwind_caller_pc(frame_record* frame)
{
    return require_pc(frame_unwind_caller_pc_if_available(frame));
}

core_addr get_frame_pc(frame_record* frame)
{
    return frame_unwind_pc(frame->next);
}

std::optional<core_addr> get_frame_pc_if_available(frame_record* frame)
{
    return frame_unwind_pc_if_available(frame->next);
}

std::optional<core_addr> get_frame_address_in_block_if_available(frame_record* frame)
{
    // A call that does not return may be the last instruction of its function.
    std::optional<core_addr> pc = get_frame_pc_if_available(frame);
    return pc && pc_is_return_address(frame) ? *pc - 1 : pc;
}

core_addr get_frame_address_in_block(frame_record* frame)
{
    return require_pc(get_frame_address_in_block_if_available(frame));
}

std::optional<core_addr> get_frame_func_if_available(frame_record* frame)
{
    cached_address& function = frame->next->prev_func;
    if (!function.computed) {
        std::optional<core_addr> address = get_frame_address_in_block_if_available(frame);
        function = {true, address ? std::optional(get_pc_function_start(*address)) : std::nullopt};
        if (frame_debug)
            log_printf("{ get_frame_func (this_frame=%d) -> %s }\n", frame->level,
                       address ? string_printf("0x%x", *function.address) : "unavailable");
    }
    return function.address;
}

core_addr get_frame_func(frame_record* frame)
{
    return require_pc(get_frame_func_if_available(frame));
}

core_addr get_frame_sp(frame_record* frame)
{
    kivarch* arch = get_frame_arch(frame);
    if (kivarch_unwind_sp_p(arch))
        return kivarch_unwind_sp(arch, frame->next);
    if (kivarch_sp_regnum(arch) < 0)
        KIV_INTERNAL_ERROR("Missing unwind SP method");
    return get_frame_register_unsigned(frame, kivarch_sp_regnum(arch));
}

core_addr get_frame_base(frame_record* frame)
{
    return get_frame_id(frame).stack_addr;
}

sal_record find_frame_sal(frame_record* frame)
{
    if (frame_inlined_callees(frame) > 0)
        return call_site_of_inlined_callee(frame);
    std::optional<core_addr> pc = get_frame_pc_if_available(frame);
    return pc ? find_pc_line(*pc, pc_is_return_address(frame)) : sal_record{};
}

const block* get_frame_block(frame_record* frame)
{
    std::optional<core_addr> address = get_frame_address_in_block_if_available(frame);
    const block* scope = address ? block_for_pc(*address) : nullptr;

    // The innermost inlined blocks at this address belong to the inline frames inside this one.
    for (int callees = scope ? frame_inlined_callees(frame) : 0; scope && callees > 0; scope = scope->superblock)
        if (block_is_inlined(scope))
            callees--;
    return scope;
}

symbol* get_frame_function(frame_record* frame)
{
    const block* scope = get_frame_block(frame);
    return scope ? block_containing_function(scope) : nullptr;
}

const block* get_selected_block()
{
    frame_record* frame = get_selected_frame_if_any();
    return frame ? get_frame_block(frame) : nullptr;
}

frame_record* block_innermost_frame(const block* scope)
{
    if (!scope)
        return nullptr;
    frame_record* frame = selected_frame_or_null();
    for (frame = frame ? frame : get_current_frame(); frame; frame = get_prev_frame(frame))
        if (const block* executing = get_frame_block(frame); executing && block_contained_in(executing, scope))
            return frame;
    return nullptr;
}

bool safe_frame_read_memory(frame_record*, core_addr address, std::span<byte> buffer)
{
    return target_read_memory(address, buffer) == 0;
}

} // namespace kiv
