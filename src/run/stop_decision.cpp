// The second half of the handling of a stop: what the signal, or else the breakpoints, call for.
#include "breakpoint/internal.h"
#include "frame/frame.h"
#include "run/control_state.h"
#include "run/signal_handling.h"
#include "target/target.h"

namespace kiv {

namespace {

verdict step_over_breakpoint_and_go_on(run_control_state& state, event_control_record& ecs)
{
    ecs.event_thread->must_step_over_breakpoint = true;
    return keep_going(state, ecs);
}

// A signal that the thread is to be given while it steps is given with a step of its own, which ends at the
// handler's first instruction: only there is it known where the handler returns to, and what comes after is judged
// from there. Breakpoints that are out for a step over one stay out for that step alone, which runs none of the
// handler's code, and are back for the handler. Whichever way the signal goes on, a step that meets it passes over
// its handler.
verdict deliver_signal(run_control_state& state, event_control_record& ecs)
{
    thread_record* thread = ecs.event_thread;
    thread_step_state& control = ecs.control();
    if (!get_pass_disposition(thread->stop_signal))
        thread->stop_signal = KIV_SIGNAL_0;
    if (thread->stop_signal == KIV_SIGNAL_0)
        return verdict::undecided;
    control.passes_over_handler = control.is_stepping();
    if (control.step_resume_breakpoint)
        return verdict::undecided;

    const bool did_nothing = thread->previous_stop_pc == ecs.stop_pc;
    if (control.trap_expected && did_nothing) {
        trace_run("signal arrived while stepping over breakpoint");
        return keep_going(state, ecs);
    }
    if (control.in_step_range(ecs.stop_pc) &&
        frame_id_eq(get_stack_frame_id(ecs.frame()), control.origin().stack_frame)) {
        trace_run("signal may take us out of single-step range");
        return keep_going(state, ecs);
    }
    // The instruction that an instruction step was to make has not been made: the handler's is the next. A program
    // that ignores the signal has none, and makes the same fault again.
    if (auto* step = std::get_if<one_instruction>(&ecs.control().goal); step && did_nothing && !step->gave_signal) {
        trace_run("signal arrived instead of the step");
        step->gave_signal = true;
        return keep_going(state, ecs);
    }
    return verdict::undecided;
}

verdict obey_signal_dispositions(run_control_state& state, event_control_record& ecs)
{
    const kiv_signal signal = ecs.event_thread->stop_signal;
    trace_run("random signal %d", signal);
    state.stopped_by_signal = true;
    const bool print = get_print_disposition(signal);
    if (print) {
        target_terminal_ours_for_output();
        report_signal_received(ecs.event_thread, signal);
    }
    if (ecs.stop_soon != QUIET_STOP_NONE || ecs.event_thread->stop_requested ||
        (get_stop_disposition(signal) && !find_inferior_pid(ecs.ptid.pid)->detaching))
        return stop_stepping();
    if (print)
        target_terminal_inferior();
    return deliver_signal(state, ecs);
}

// A longjmp or a throw is about to happen: find out where it lands.
verdict follow_nonlocal_exit(run_control_state& state, event_control_record& ecs, bool is_longjmp)
{
    (is_longjmp ? plant_longjmp_resume : plant_exception_resume)(ecs.event_thread, ecs.frame());
    return step_over_breakpoint_and_go_on(state, ecs);
}

// It has landed. The command goes on only if that is in a frame called from the one where it began.
verdict land_after_nonlocal_exit(run_control_state& state, event_control_record& ecs, bool is_longjmp)
{
    thread_record* thread = ecs.event_thread;
    delete_exception_resume_breakpoint(thread);
    if (is_longjmp) {
        check_call_dummy_longjmp(thread->number);
        if (!frame_id_p(thread->command_start_frame))
            return keep_going(state, ecs); // the breakpoint was there for the sake of a called function only
    }
    if (frame_find_by_id(thread->command_start_frame) &&
        !frame_id_eq(get_frame_id(ecs.frame()), thread->command_start_frame))
        return keep_going(state, ecs);
    delete_step_resume_breakpoint(thread);
    return end_step(ecs);
}

verdict reach_step_resume_breakpoint(run_control_state& state, event_control_record& ecs)
{
    delete_step_resume_breakpoint(ecs.event_thread);
    if (!ecs.reverse())
        return verdict::undecided;
    // Backwards the breakpoint lay at the start of a function, and the call is one more step away. Reverse
    // "finish" planted it and began no step: that instruction has no origin, as when "finish" starts at the entry.
    if (ecs.control().runs_to_finish) {
        ecs.control().goal = one_instruction{};
        return keep_going(state, ecs);
    }
    return ecs.stop_pc == function_at_stop_pc(ecs).start ? step_over_breakpoint_and_go_on(state, ecs)
                                                         : verdict::undecided;
}

verdict return_from_signal_handler(run_control_state& state, event_control_record& ecs)
{
    delete_step_resume_breakpoint(ecs.event_thread);
    return std::exchange(ecs.event_thread->step_after_resume_point, false) ? step_over_breakpoint_and_go_on(state, ecs)
                                                                           : verdict::undecided;
}

// A handler that has returned into its trampoline has settled where the program goes on, which the context that the
// trampoline gives back holds. A "finish", "until" or "advance" that waited there for the trampoline's frame to
// return goes on to that place, in that frame.
//
// Only such a breakpoint makes the frame's kind worth asking for: finding it sniffs the frame's unwinder, which a stop
// for a condition or a watchpoint's single step would otherwise pay for every time.
void carry_returns_through_trampoline(event_control_record& ecs)
{
    frame_record* frame = nullptr;
    for (bpstat& element : ecs.control().stop_chain) {
        breakpoint* b = element.breakpoint_at.get();
        if (!b || !waits_for_trampoline_return(b) || !element.stop)
            continue;
        if (!frame) {
            frame = ecs.frame();
            if (get_frame_type(frame) != SIGTRAMP_FRAME)
                return;
        }
        trace_run("%s goes on through signal trampoline", b->type == bp_finish ? "finish" : "until");
        move_momentary_breakpoint(b, frame_unwind_caller_pc(frame), frame_unwind_caller_id(frame));
        element.stop = element.print = false;
    }
}

verdict obey_breakpoints(run_control_state& state, event_control_record& ecs)
{
    carry_returns_through_trampoline(ecs);
    constexpr const char* action_names[] = {
        "",           "SINGLE",        "SET_LONGJMP_RESUME", "CLEAR_LONGJMP_RESUME", "STEP_RESUME", "STOP_SILENT",
        "STOP_NOISY", "HP_STEP_RESUME"};
    const bpstat_decision what = bpstat_what(ecs.control().stop_chain);
    if (what.call_dummy != call_dummy_stop::none)
        state.dummy_stop = what.call_dummy;
    if (what.main_action != BPSTAT_WHAT_NONE)
        trace_run("BPSTAT_WHAT_%s", action_names[what.main_action]);

    switch (what.main_action) {
    case BPSTAT_WHAT_NONE: break;
    case BPSTAT_WHAT_SINGLE: ecs.event_thread->must_step_over_breakpoint = true; break;
    case BPSTAT_WHAT_SET_LONGJMP_RESUME: return follow_nonlocal_exit(state, ecs, what.is_longjmp);
    case BPSTAT_WHAT_CLEAR_LONGJMP_RESUME: return land_after_nonlocal_exit(state, ecs, what.is_longjmp);
    case BPSTAT_WHAT_STEP_RESUME: return reach_step_resume_breakpoint(state, ecs);
    case BPSTAT_WHAT_HP_STEP_RESUME: return return_from_signal_handler(state, ecs);
    case BPSTAT_WHAT_STOP_SILENT: return stop_without_frame(state);
    case BPSTAT_WHAT_STOP_NOISY: state.print_frame_at_stop = true; return stop_stepping();
    }
    return verdict::undecided;
}

verdict obey_cause_of_stop(run_control_state& state, event_control_record& ecs)
{
    return ecs.signal_unexplained ? obey_signal_dispositions(state, ecs) : obey_breakpoints(state, ecs);
}

// The event was of no interest, and another thread is in the middle of a step.
verdict return_to_stepping_thread(run_control_state& state, event_control_record& ecs)
{
    if (non_stop)
        return verdict::undecided;
    thread_record* stepper = iterate_over_threads([&](thread_record* thread) {
        return thread != ecs.event_thread && (thread->control.is_stepping() || thread->control.trap_expected);
    });
    if (!stepper)
        return verdict::undecided;
    if ((ecs.control().trap_expected && !ecs.is_trap()) || ecs.event_thread->must_step_over_breakpoint)
        return keep_going(state, ecs); // past its own breakpoint first

    if (!thread_alive(stepper)) {
        trace_run("not switching back to stepped thread, it has vanished");
        stepper->control.goal = not_stepping{}; // the record may be held, and stay
        stepper->control.trap_expected = false;
        delete_thread(stepper->ptid);
        return keep_going(state, ecs);
    }
    ecs.control().trap_expected = false;
    trace_run("switching back to stepped thread");
    ecs.take_for(stepper);
    switch_context(ecs.ptid);
    return keep_going(state, ecs);
}

verdict go_on_unless_stepping(run_control_state& state, event_control_record& ecs)
{
    if (ecs.control().step_resume_breakpoint)
        trace_run("step-resume breakpoint is inserted");
    else if (!ecs.control().is_stepping())
        trace_run("no stepping, continue");
    else
        return verdict::undecided;
    return keep_going(state, ecs);
}

} // namespace

verdict decide_on_stop(run_control_state& state, event_control_record& ecs)
{
    return run_stages(state, ecs,
                      {obey_cause_of_stop, return_to_stepping_thread, go_on_unless_stepping, decide_on_step});
}

verdict consult_catchpoints(run_control_state& state, event_control_record& ecs)
{
    if (!build_stop_chain(ecs))
        return stop_without_frame(state);
    // A fork must be followed now unless the program really stops, and a software watchpoint explains any event.
    const bpstat_chain& chain = ecs.control().stop_chain;
    const bool caught = ecs.status.is_fork() ? bpstat_causes_stop(chain) : !chain.empty();
    ecs.event_thread->stop_signal = caught ? KIV_SIGNAL_TRAP : KIV_SIGNAL_0;
    return caught ? decide_on_stop(state, ecs) : verdict::undecided;
}

} // namespace kiv
