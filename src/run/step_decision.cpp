// The last stages of the handling of a stop: whether a stepping command has gone far enough, and if not, how it goes
// on.
#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "frame/frame.h"
#include "frame/inline_frames.h"
#include "lang/language.h"
#include "run/control_state.h"
#include "run/skip_list.h"
#include "symtab/shared_library.h"
#include "symtab/source_position.h"
#include "symtab/symtab.h"

#include <utility>

namespace kiv {

namespace {

kivarch* arch_of(const event_control_record& ecs)
{
    return get_frame_arch(ecs.frame());
}

bool steps_over_all_calls(const event_control_record& ecs)
{
    return ecs.control().call_stepping_mode == STEP_CALLS_OVER;
}

bool steps_by_source(const event_control_record& ecs)
{
    return ecs.control().call_stepping_mode == STEP_CALLS_OVER_NO_LINES;
}

bool steps_into_everything(const event_control_record& ecs)
{
    return ecs.control().call_stepping_mode == STEP_CALLS_INTO;
}

// Whether the thread stopped with its stack pointer inner than the address; no when that register cannot be read.
bool stack_pointer_inner_than(const event_control_record& ecs, core_addr address)
{
    regcache* registers = get_thread_regcache(ecs.ptid);
    kivarch* arch = get_regcache_arch(registers);
    const int regnum = kivarch_sp_regnum(arch);
    if (regnum < 0)
        return false;
    const auto [status, sp] = regcache_cooked_read_unsigned(registers, regnum);
    return status == REG_VALID && kivarch_inner_than(arch, sp, address);
}

bool in_step_frame(const event_control_record& ecs, frame_record* frame)
{
    return frame_id_eq(get_frame_id(frame), ecs.control().origin().frame);
}

bool on_step_line(const event_control_record& ecs, const sal_record& position)
{
    const step_origin& origin = ecs.control().origin();
    return position.line == origin.line && position.symtab == origin.line_symtab;
}

// Where the trampoline at the pc leads; 0 when there is none.
core_addr trampoline_target(const event_control_record& ecs)
{
    return kivarch_skip_trampoline_code(arch_of(ecs), ecs.frame(), ecs.stop_pc);
}

// Backwards there is nothing to aim at in a trampoline: it is stepped through.
bool in_trampoline_backwards(const event_control_record& ecs)
{
    return trampoline_target(ecs) != 0 ||
           (function_at_stop_pc(ecs).start == 0 && in_library_resolver_code(ecs.stop_pc));
}

verdict run_to(run_control_state& state, event_control_record& ecs, core_addr pc)
{
    insert_step_resume_breakpoint_at(ecs.event_thread, ecs.frame(), pc);
    return keep_going(state, ecs);
}

verdict run_to_caller(run_control_state& state, event_control_record& ecs)
{
    insert_step_resume_breakpoint_at_caller(ecs.event_thread, ecs.frame());
    return keep_going(state, ecs);
}

// Calls

core_addr first_statement_of(const event_control_record& ecs, const function_extent& function)
{
    kivarch* arch = arch_of(ecs);
    core_addr pc = function.start;
    if (const symtab* table = find_pc_symtab(ecs.stop_pc); table && table->language != language_number::assembly)
        pc = kivarch_skip_prologue(arch, pc);
    // The analysis of the prologue may have ended inside the first line.
    if (const sal_record line = find_pc_line(pc, false); line.end != 0 && line.pc != pc && line.end < function.end)
        pc = line.end;
    return kivarch_adjust_breakpoint_address_p(arch) ? kivarch_adjust_breakpoint_address(arch, pc) : pc;
}

verdict step_into_function(run_control_state& state, event_control_record& ecs, const function_extent& function)
{
    const core_addr destination = first_statement_of(ecs, function);
    if (destination == ecs.stop_pc)
        return end_step(ecs);
    ecs.control().goal = stop_on_arrival{ecs.control().origin()};
    return run_to(state, ecs, destination);
}

// No breakpoint can help here, since an epilogue may have several entries.
verdict step_into_function_backwards(run_control_state& state, event_control_record& ecs)
{
    const sal_record line = find_pc_line(ecs.stop_pc, false);
    if (line.pc == ecs.stop_pc)
        return end_step(ecs);
    ecs.control().goal = step_range{line.pc, line.end, ecs.control().origin()};
    return keep_going(state, ecs);
}

verdict pass_over_call(run_control_state& state, event_control_record& ecs, const function_extent& function)
{
    if (!ecs.reverse())
        return run_to_caller(state, ecs);
    return ecs.stop_pc == function.start ? keep_going(state, ecs) : run_to(state, ecs, function.start);
}

verdict enter_call_if_it_has_source(run_control_state& state, event_control_record& ecs, function_extent function)
{
    core_addr destination = skip_language_trampoline(ecs.frame(), ecs.stop_pc);
    if (destination == 0)
        destination = trampoline_target(ecs);
    if (destination != 0) {
        if (in_library_resolver_code(destination))
            return run_to(state, ecs, destination);
        function.start = destination;
    }

    if (find_pc_line(function.start, false).line != 0 && !function_is_skipped(function.start))
        return ecs.reverse() ? step_into_function_backwards(state, ecs) : step_into_function(state, ecs, function);
    return step_mode ? end_step(ecs) : pass_over_call(state, ecs, function);
}

// A function that the stepped frame branched to in place of returning has the stepped frame among the artificial
// frames of its tail calls, which share the stack address of the frame that the stepped one became.
bool entered_by_tail_call(frame_record* frame, const frame_id& origin)
{
    while (frame && get_frame_type(frame) == INLINE_FRAME)
        frame = get_prev_frame_1(frame);
    for (frame_record* outer = frame ? get_prev_frame_1(frame) : nullptr;
         outer && (get_frame_type(outer) == INLINE_FRAME || get_frame_type(outer) == TAIL_CALL_FRAME);
         outer = get_prev_frame_1(outer)) {
        if (get_frame_type(outer) != TAIL_CALL_FRAME)
            continue;
        const frame_id made = get_frame_id(outer);
        if (made.stack_addr_p && frame_id_eq(frame_id_build(made.stack_addr, get_frame_func(outer)), origin))
            return true;
    }
    return false;
}

bool entered_called_function(const run_control_state& state, const event_control_record& ecs)
{
    frame_record* frame = ecs.frame();
    const frame_id& origin = ecs.control().origin().stack_frame;
    if (frame_id_eq(get_stack_frame_id(frame), origin))
        return false;
    if (!frame_id_eq(frame_unwind_caller_id(frame), origin) && !entered_by_tail_call(frame, origin))
        return false;
    // In start-up code, the instruction that makes the stack pointer valid looks like a call.
    return !frame_id_eq(origin, outer_frame_id) || find_pc_function(ecs.stop_pc) != state.step_start_func;
}

// The stages

// The range holds code of the function, which a recursive call runs in another frame; the range of "until" reaches
// back to the function's entry, and so holds the address that a recursive call returns to. The frame is dear to work
// out and this is asked at every instruction, so the stack pointer answers where it can. Inner than the stepped
// frame's stack address, where its caller's stack pointer stands, the thread runs in that frame or in one called from
// it; and a called frame comes to code of the range only through the function's entry, which the range holds only as
// its start, or from outside the range: at both the frame is worked out. At the stack address itself the frame may
// have no space of its own, or have released it, or have returned, and only its identity tells.
bool in_stepped_frame(const event_control_record& ecs, const step_range& range)
{
    const frame_id& stepped = range.origin.stack_frame;
    if (ecs.stop_pc != range.start && stepped.stack_addr_p && stack_pointer_inner_than(ecs, stepped.stack_addr))
        return true;
    return frame_id_eq(get_stack_frame_id(ecs.frame()), stepped);
}

verdict stay_in_step_range(run_control_state& state, event_control_record& ecs)
{
    const step_range* range = std::get_if<step_range>(&ecs.control().goal);
    // Forwards only the real frame counts, since the code inlined into it lies in the range too.
    if (!range || !range->holds(ecs.stop_pc) ||
        !(ecs.reverse() ? in_step_frame(ecs, ecs.frame()) : in_stepped_frame(ecs, *range)))
        return verdict::undecided;
    trace_run("stepping inside range [0x%x-0x%x]", range->start, range->end);
    // Backwards a line ends at its start, unless that is the function's, from where the step goes on to the caller.
    if (ecs.reverse() && ecs.stop_pc == range->start && ecs.stop_pc != function_at_stop_pc(ecs).start)
        return end_step(ecs);
    return keep_going(state, ecs);
}

verdict pass_through_resolver(run_control_state& state, event_control_record& ecs)
{
    if (ecs.reverse() || !steps_by_source(ecs) || !in_library_resolver_code(ecs.stop_pc))
        return verdict::undecided;
    trace_run("stepped into dynsym resolve code");
    const core_addr destination = kivarch_skip_solib_resolver(arch_of(ecs), ecs.stop_pc);
    return destination != 0 ? run_to(state, ecs, destination) : keep_going(state, ecs);
}

verdict pass_through_signal_trampoline(run_control_state& state, event_control_record& ecs)
{
    if (ecs.control().steps_one_instruction() || steps_into_everything(ecs) ||
        get_frame_type(ecs.frame()) != SIGTRAMP_FRAME)
        return verdict::undecided;
    trace_run("stepped into signal trampoline");
    return keep_going(state, ecs);
}

// A signal has been given to the thread, and its handler is about to run. Only an instruction step stops in it at
// once. A signal that the step met on its way is none of the user's business: the step lets the handler run, to where
// it returns into its trampoline, and then steps through that to wherever the handler has sent the program. The signal
// that the program stopped for, given as the step begins, is the user's: the step goes into its handler as into a
// function called where the program stood.
verdict pass_over_signal_handler(run_control_state& state, event_control_record& ecs)
{
    if (ecs.control().steps_one_instruction() || steps_into_everything(ecs) || ecs.reverse())
        return verdict::undecided;
    frame_record* frame = ecs.frame();
    frame_record* caller = get_prev_frame(frame);
    if (!caller || get_frame_type(caller) != SIGTRAMP_FRAME ||
        frame_id_eq(get_stack_frame_id(frame), ecs.control().origin().stack_frame))
        return verdict::undecided;
    if (std::exchange(ecs.control().passes_over_handler, false)) {
        trace_run("passing over signal handler");
        return run_to_caller(state, ecs);
    }
    trace_run("stepped into signal handler");
    const function_extent function = function_at_stop_pc(ecs);
    if (ecs.stop_pc != function.start || find_pc_line(function.start, false).line == 0 ||
        function_is_skipped(function.start))
        return verdict::undecided;
    return step_into_function(state, ecs, function);
}

verdict pass_through_return_trampoline(run_control_state& state, event_control_record& ecs)
{
    if (steps_into_everything(ecs) ||
        !kivarch_in_solib_return_trampoline(arch_of(ecs), ecs.stop_pc, function_at_stop_pc(ecs).name))
        return verdict::undecided;
    trace_run("stepped into solib return tramp");
    const core_addr destination = trampoline_target(ecs);
    return destination != 0 ? run_to(state, ecs, destination) : verdict::undecided;
}

verdict deal_with_call(run_control_state& state, event_control_record& ecs)
{
    if (!entered_called_function(state, ecs))
        return verdict::undecided;
    trace_run("stepped into subroutine");
    if (steps_into_everything(ecs))
        return end_step(ecs);

    // An instruction of the prologue that changes the frame's identity is no call after all.
    const function_extent function = function_at_stop_pc(ecs);
    const core_addr previous_pc = ecs.event_thread->previous_stop_pc;
    if (ecs.control().steps_one_instruction() && pc_in_prologue(arch_of(ecs), previous_pc, function.start))
        return end_step(ecs);
    if (ecs.reverse() && in_trampoline_backwards(ecs))
        return keep_going(state, ecs);
    return steps_over_all_calls(ecs) ? pass_over_call(state, ecs, function)
                                     : enter_call_if_it_has_source(state, ecs, function);
}

verdict pass_back_through_trampoline(run_control_state& state, event_control_record& ecs)
{
    if (!ecs.reverse() || steps_into_everything(ecs))
        return verdict::undecided;
    if (in_trampoline_backwards(ecs))
        return keep_going(state, ecs);
    return in_library_resolver_code(ecs.stop_pc) ? run_to(state, ecs, function_at_stop_pc(ecs).start)
                                                 : verdict::undecided;
}

verdict leave_undebuggable_function(run_control_state& state, event_control_record& ecs)
{
    if (!steps_by_source(ecs) || function_at_stop_pc(ecs).name || find_pc_line(ecs.stop_pc, false).line != 0)
        return verdict::undecided;
    trace_run("stepped into undebuggable function");
    // A frame that unwinds to itself has no caller to run to: the breakpoint there would be hit at once, forever.
    frame_record* frame = ecs.frame();
    const frame_id caller = frame_unwind_caller_id(frame);
    const bool has_caller = frame_id_p(caller) && !frame_id_eq(caller, get_stack_frame_id(frame));
    return step_mode || !has_caller ? end_step(ecs) : run_to_caller(state, ecs);
}

verdict stop_where_lines_do_not_count(run_control_state&, event_control_record& ecs)
{
    if (ecs.control().steps_one_instruction())
        trace_run("stepi/nexti");
    else if (find_pc_line(ecs.stop_pc, false).line == 0)
        trace_run("no line number info");
    else
        return verdict::undecided;
    return end_step(ecs);
}

// The pc is at the start of inlined code, whose frame is hidden. A call on a new line is a place to stop in any case.
verdict deal_with_inlined_call(run_control_state& state, event_control_record& ecs)
{
    if (inline_skipped_frames(ecs.ptid) == 0 || !in_step_frame(ecs, ecs.frame()))
        return verdict::undecided;
    trace_run("stepped into inlined function");
    if (on_step_line(ecs, find_frame_sal(ecs.frame()))) {
        if (steps_over_all_calls(ecs))
            return keep_going(state, ecs);
        step_into_inline_frame(ecs.ptid);
    }
    return end_step(ecs);
}

bool inside_code_inlined_in_step_frame(const event_control_record& ecs)
{
    frame_record* frame = ecs.frame();
    if (in_step_frame(ecs, frame))
        return false;
    while (frame && get_frame_type(frame) == INLINE_FRAME) {
        frame = get_prev_frame(frame);
        if (in_step_frame(ecs, frame))
            return true;
    }
    return false;
}

verdict deal_with_inlined_code(run_control_state& state, event_control_record& ecs)
{
    if (!inside_code_inlined_in_step_frame(ecs))
        return verdict::undecided;
    trace_run("stepping through inlined function");
    return steps_over_all_calls(ecs) ? keep_going(state, ecs) : end_step(ecs);
}

// A step ends at the start of a line only. Having come into the middle of one, it goes on to the end of that.
verdict stop_at_start_of_new_line(run_control_state& state, event_control_record& ecs)
{
    const sal_record line = find_pc_line(ecs.stop_pc, false);
    if (line.pc == ecs.stop_pc && !on_step_line(ecs, line)) {
        trace_run("stepped to a different line");
        return end_step(ecs);
    }
    ecs.control().goal = step_range{line.pc, line.end, step_origin_at(ecs.frame(), line)};
    trace_run("keep going");
    return keep_going(state, ecs);
}

} // namespace

verdict decide_on_step(run_control_state& state, event_control_record& ecs)
{
    return run_stages(state, ecs,
                      {
                          stay_in_step_range,
                          pass_through_resolver,
                          pass_through_signal_trampoline,
                          pass_over_signal_handler,
                          pass_through_return_trampoline,
                          deal_with_call,
                          pass_back_through_trampoline,
                          leave_undebuggable_function,
                          stop_where_lines_do_not_count,
                          deal_with_inlined_call,
                          deal_with_inlined_code,
                          stop_at_start_of_new_line,
                      });
}

verdict end_step(event_control_record& ecs)
{
    ecs.control().step_finished = true;
    report_end_of_step(ecs.event_thread);
    return stop_stepping();
}

function_extent function_at_stop_pc(const event_control_record& ecs)
{
    function_extent function = find_pc_partial_function(ecs.stop_pc).value_or(function_extent{});
    function.start += kivarch_deprecated_function_start_offset(arch_of(ecs));
    return function;
}

step_origin step_origin_at(frame_record* frame, const sal_record& position)
{
    return {get_frame_id(frame), get_stack_frame_id(frame), position.line, position.symtab};
}

} // namespace kiv
