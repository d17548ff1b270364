// The momentary breakpoints at which a command takes a thread up again after letting it run free. The frames that
// they are planted for are the thread's, which is the current one.
#include "arch/kivarch.h"
#include "breakpoint/internal.h"
#include "common/errors.h"
#include "frame/frame.h"
#include "frame/frame_values.h"
#include "run/control_state.h"
#include "symread/probe.h"
#include "symtab/block.h"
#include "symtab/lookup.h"
#include "symtab/overlay.h"
#include "symtab/source_position.h"
#include "symtab/symbol.h"
#include "target/transfer.h"
#include "value/scalars.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

namespace kiv {

namespace {

sal_record position_at(program_space* pspace, core_addr pc)
{
    return {.pspace = pspace, .section = find_pc_overlay(pc), .pc = pc};
}

void plant_step_resume(thread_record* thread, kivarch* arch, const sal_record& position, const frame_id& frame,
                       bptype kind)
{
    thread_step_state& control = thread->control;
    KIV_ASSERT(!control.step_resume_breakpoint);
    trace_run("inserting step-resume breakpoint at 0x%x", position.pc);
    control.step_resume_breakpoint = set_momentary_breakpoint(arch, position, frame, kind, thread->ptid);
}

// A jump or a throw whose target holds no code that can be read goes wherever the program makes of it: the step
// cannot wait there.
bool holds_code(core_addr pc)
{
    std::array<byte, 1> code;
    return target_read_memory(pc, code) == 0;
}

// A second jump or throw before the first has landed takes its place.
void plant_landing_breakpoint(thread_record* thread, frame_record* frame, core_addr pc, bptype kind)
{
    kivarch* arch = get_frame_arch(frame);
    delete_exception_resume_breakpoint(thread);
    thread->control.exception_resume_breakpoint = momentary_breakpoint_at_address(arch, pc, kind, thread->ptid);
}

std::optional<core_addr> probe_argument(frame_record* frame, unsigned index)
{
    value* argument = probe_safe_evaluate_at_pc(frame, index);
    return argument ? std::optional(value_as_address(argument)) : std::nullopt;
}

// The register that the calling convention passes an argument in, when the arguments before it are each a scalar of
// one general register: a floating-point, 64-bit or aggregate argument would move it elsewhere.
std::optional<int> argument_register_index(std::span<const symbol* const> before, const symbol* argument, kivarch* arch)
{
    const auto one_register = [arch](const symbol* parameter) {
        const type* t = check_typedef(parameter->type);
        switch (t->code()) {
        case TYPE_CODE_PTR:
        case TYPE_CODE_REF:
        case TYPE_CODE_INT:
        case TYPE_CODE_CHAR:
        case TYPE_CODE_BOOL:
        case TYPE_CODE_ENUM: return t->length <= static_cast<unsigned>(kivarch_ptr_bit(arch) / 8);
        default: return false;
        }
    };
    if (!one_register(argument) || !std::ranges::all_of(before, one_register))
        return std::nullopt;
    return static_cast<int>(before.size());
}

// Until the prologue has stored them, the arguments' homes in the frame hold whatever was there before; the hook is
// stopped at its first instruction, where the calling convention tells where they are.
bool arguments_not_yet_stored(frame_record* frame, const symbol* function)
{
    const core_addr pc = get_frame_pc(frame);
    const core_addr start = function->function_block->start;
    return pc == start || pc_in_prologue(get_frame_arch(frame), pc, start);
}

// The unwinder calls a hook whose second argument is the handler that it is about to enter.
std::optional<core_addr> handler_passed_to_hook(frame_record* frame)
try {
    const symbol* hook = get_frame_function(frame);
    if (!hook)
        return std::nullopt;
    std::vector<const symbol*> arguments;
    for (const symbol* entry : block_symbols(hook->function_block))
        if (entry->is_argument && arguments.size() < 2)
            arguments.push_back(entry);
    if (arguments.size() < 2)
        return std::nullopt;
    const symbol* argument = arguments[1];

    kivarch* arch = get_frame_arch(frame);
    if (arguments_not_yet_stored(frame, hook) && kivarch_fetch_pointer_argument_p(arch))
        if (std::optional<int> index = argument_register_index(std::span(arguments).first(1), argument, arch))
            return kivarch_fetch_pointer_argument(arch, frame, *index, argument->type);
    symbol* variable = lookup_symbol(argument->name, hook->function_block, VAR_DOMAIN).sym;
    value* handler = variable ? read_var_value(variable, frame) : nullptr;
    if (handler && !value_optimized_out(handler))
        return value_as_address(handler);
    return std::nullopt;
} catch (const error_exception&) {
    return std::nullopt;
}

} // namespace

void insert_step_resume_breakpoint_at(thread_record* thread, frame_record* frame, core_addr pc)
{
    plant_step_resume(thread, get_frame_arch(frame), position_at(get_frame_program_space(frame), pc), null_frame_id,
                      bp_step_resume);
}

void insert_step_resume_breakpoint_at_caller(thread_record* thread, frame_record* frame)
{
    const frame_id caller = frame_unwind_caller_id(frame);
    KIV_ASSERT(frame_id_p(caller));
    kivarch* arch = frame_unwind_caller_arch(frame);
    const core_addr pc = kivarch_addr_bits_remove(arch, frame_unwind_caller_pc(frame));
    plant_step_resume(thread, arch, position_at(frame_unwind_program_space(frame), pc), caller, bp_step_resume);
}

void insert_hp_step_resume_breakpoint_at_frame(thread_record* thread, frame_record* frame)
{
    kivarch* arch = get_frame_arch(frame);
    const core_addr pc = kivarch_addr_bits_remove(arch, get_frame_pc(frame));
    plant_step_resume(thread, arch, position_at(get_frame_program_space(frame), pc), get_stack_frame_id(frame),
                      bp_hp_step_resume);
}

void plant_longjmp_resume(thread_record* thread, frame_record* frame)
{
    kivarch* arch = get_frame_arch(frame);
    std::optional<core_addr> landing = probe_argument(frame, 2);
    if (!landing && kivarch_get_longjmp_target_p(arch))
        landing = kivarch_get_longjmp_target(arch, frame);
    if (!landing || !holds_code(*landing)) {
        trace_run("BPSTAT_WHAT_SET_LONGJMP_RESUME (!kivarch_get_longjmp_target)");
        return;
    }
    trace_run("inserting longjmp-resume breakpoint at 0x%x", *landing);
    plant_landing_breakpoint(thread, frame, *landing, bp_longjmp_resume);
}

void plant_exception_resume(thread_record* thread, frame_record* frame)
{
    const bool at_probe = probe_at_pc(get_frame_pc(frame)) != nullptr;
    const std::optional<core_addr> handler = at_probe ? probe_argument(frame, 1) : handler_passed_to_hook(frame);
    if (!handler)
        return;
    trace_run("exception resume at %s%x", at_probe ? "0x" : "", *handler);
    // 0 says that no handler catches the exception, and where it ends is the run-time's affair. A hook of the program's
    // own may pass something else by that name.
    if (*handler != 0 && holds_code(*handler))
        plant_landing_breakpoint(thread, frame, *handler, bp_exception_resume);
}

} // namespace kiv
