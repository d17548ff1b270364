// The first half of the handling of a stop: the stops that only serve run control's own manoeuvres are dealt with
// here, and of the others it is found out whether a breakpoint, a step or a signal caused them.
#include "arch/kivarch.h"
#include "breakpoint/internal.h"
#include "breakpoint/location_list.h"
#include "breakpoint/locations.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/scope_guard.h"
#include "frame/frame.h"
#include "frame/inline_frames.h"
#include "run/control_state.h"
#include "target/target.h"

namespace kiv {

namespace {

const address_space* aspace_of(const event_control_record& ecs)
{
    return get_regcache_aspace(get_thread_regcache(ecs.ptid));
}

kivarch* arch_of(const event_control_record& ecs)
{
    return get_regcache_arch(get_thread_regcache(ecs.ptid));
}

void trace_stop(const event_control_record& ecs)
{
    const scoped_restore ask_about_event_thread(inferior_ptid, ecs.ptid);
    trace_run("stop_pc = %s", format_target_address(arch_of(ecs), ecs.stop_pc));
    if (!current_target.to_stopped_by_watchpoint())
        return;
    trace_run("stopped by watchpoint");
    if (const std::optional<core_addr> address = current_target.to_stopped_data_address(&current_target))
        trace_run("stopped data address = %s", format_target_address(arch_of(ecs), *address));
    else
        trace_run("(no data address available)");
}

verdict locate_stop(run_control_state& state, event_control_record& ecs)
{
    if (ecs.status.kind == TARGET_WAITKIND_STOPPED) {
        finish_displaced_step(ecs.ptid, ecs.event_thread->stop_signal);
        // Whatever the trap was for, the user asked for a plain stop.
        if (ecs.event_thread->stop_requested && ecs.is_trap())
            ecs.event_thread->stop_signal = KIV_SIGNAL_0;
    }
    note_stop_pc(state, ecs, thread_pc(ecs.ptid));
    ecs.at_single_step_breakpoint = state.single_step.singlestep_breakpoints_inserted_p &&
                                    single_step_breakpoint_here_p(aspace_of(ecs), ecs.stop_pc);
    if (debug_run_control)
        trace_stop(ecs);
    return verdict::undecided;
}

// The event thread is past the breakpoint that held it up; the thread that was to be stepped gets its turn.
verdict step_the_waiting_thread(run_control_state& state, event_control_record& ecs, ptid waiting)
{
    if (state.single_step.singlestep_breakpoints_inserted_p) {
        switch_context(ecs.ptid);
        lift_single_step_breakpoints(state.single_step);
    }
    ecs.control().trap_expected = false;
    switch_context(waiting);
    thread_record* thread = inferior_thread();
    const bool on_breakpoint = breakpoint_here_p(get_regcache_aspace(get_thread_regcache(waiting)),
                                                 thread_pc(waiting)) != breakpoint_here::none;
    place_breakpoints(thread, on_breakpoint);
    resume(state, thread, true, KIV_SIGNAL_0, ecs.direction);
    return prepare_to_wait();
}

verdict finish_hop_past_single_step_breakpoint(run_control_state& state, event_control_record& ecs)
{
    if (!std::exchange(state.single_step.stepping_past_singlestep_breakpoint, false) || !ecs.is_trap())
        return verdict::undecided;
    trace_run("stepping_past_singlestep_breakpoint");
    return step_the_waiting_thread(state, ecs, state.single_step.saved_singlestep_ptid);
}

// After any other signal the user's step is dropped.
verdict make_deferred_step(run_control_state& state, event_control_record& ecs)
{
    const ptid waiting = std::exchange(state.hop_return_ptid, null_ptid);
    if (waiting == null_ptid || !ecs.is_trap())
        return verdict::undecided;
    trace_run("handling deferred step");
    state.last_reported_ptid = waiting;
    return step_the_waiting_thread(state, ecs, waiting);
}

// A trap while single-step breakpoints are in: tells whether it comes from a thread that ran into them by accident.
bool trespasses_on_single_step(run_control_state& state, event_control_record& ecs)
{
    if (debug_run_control)
        trace_run("software single step trap for %s", target_pid_to_str(ecs.ptid));
    thread_record* stepper = find_thread_ptid(state.single_step.singlestep_ptid);
    if (!stepper || stepper == ecs.event_thread)
        return false;

    if (const core_addr pc = thread_pc(stepper->ptid); pc != state.single_step.singlestep_start_pc) {
        trace_run("unexpected thread, but expected thread advanced also");
        stepper->stop_signal = std::exchange(ecs.event_thread->stop_signal, KIV_SIGNAL_0);
        ecs.take_for(stepper);
        note_stop_pc(state, ecs, pc);
        return false;
    }
    trace_run("unexpected thread");
    state.single_step.stepping_past_singlestep_breakpoint = true;
    state.single_step.saved_singlestep_ptid = stepper->ptid;
    return true;
}

bool hop_needed(run_control_state& state, event_control_record& ecs)
{
    if (regular_breakpoint_inserted_here_p(aspace_of(ecs), ecs.stop_pc))
        return !breakpoint_thread_match(aspace_of(ecs), ecs.stop_pc, ecs.ptid);
    return state.single_step.singlestep_breakpoints_inserted_p && trespasses_on_single_step(state, ecs);
}

// A thread that has hit a breakpoint meant for another is stepped past it, alone and in silence.
verdict hop_over_foreign_breakpoint(run_control_state& state, event_control_record& ecs)
{
    if (!ecs.is_trap() || !hop_needed(state, ecs))
        return verdict::undecided;
    trace_run("thread_hop_needed");
    switch_context(ecs.ptid); // before memory is touched: the current thread may have exited
    lift_single_step_breakpoints(state.single_step);
    if (!displaced_stepping_in_use(arch_of(ecs)) && remove_breakpoints() != 0)
        throw_formatted_error("Cannot step over breakpoint hit in wrong thread");
    if (!non_stop) {
        state.wait_state = infwait_thread_hop_state{ecs.ptid};
    }
    ecs.event_thread->must_step_over_breakpoint = true;
    return keep_going(state, ecs);
}

verdict turn_to_event_thread(run_control_state& state, event_control_record& ecs)
{
    if (ecs.ptid != inferior_ptid) {
        trace_run("context switch");
        switch_context(ecs.ptid);
    }
    lift_single_step_breakpoints(state.single_step);
    return verdict::undecided;
}

// Some watchpoints trigger before the access. The instruction must be stepped before the new value can be seen.
verdict step_over_triggered_watchpoint(run_control_state& state, event_control_record& ecs)
{
    ecs.stopped_by_watchpoint = !ecs.stepped_over_watchpoint && watchpoints_triggered(ecs.status);
    const bool steppable = current_target.to_watchpoint_needs_step;
    if (!ecs.stopped_by_watchpoint || !(steppable || kivarch_have_nonsteppable_watchpoint(arch_of(ecs))))
        return verdict::undecided;
    if (!steppable) {
        remove_breakpoints();
        target_pass_signals({});
    }
    target_resume(ecs.ptid,
                  software_single_step_if_needed(state.single_step, ecs.ptid, arch_of(ecs), ecs.stop_pc, ecs.direction),
                  KIV_SIGNAL_0);
    if (steppable)
        state.wait_state = infwait_step_watch_state{ecs.ptid};
    else
        state.wait_state = infwait_nonstep_watch_state{ecs.ptid};
    return prepare_to_wait();
}

verdict forget_previous_stop(run_control_state& state, event_control_record& ecs)
{
    ecs.event_thread->must_step_over_breakpoint = false;
    ecs.control().stop_chain.clear();
    ecs.control().step_finished = false;
    state.stopped_by_signal = false;
    state.print_frame_at_stop = true;
    return verdict::undecided;
}

// At the first instruction of inlined code the program appears to be at the call still. The dynamic linker's
// breakpoint is left out: looking for inlined functions there would read its symbols at every library event.
verdict hide_inline_frames(run_control_state&, event_control_record& ecs)
{
    const auto at_library_event = [&](core_addr pc) {
        return stopped_at_library_event(aspace_of(ecs), pc, ecs.status);
    };
    const bool stepped_off_breakpoint = ecs.is_trap() && ecs.control().trap_expected;
    if (!ecs.control().steps_one_instruction() && !at_library_event(ecs.stop_pc) &&
        !(stepped_off_breakpoint && at_library_event(ecs.event_thread->previous_stop_pc)))
        skip_inline_frames(ecs.ptid);
    return verdict::undecided;
}

// An instruction with a delay slot takes a second step before its breakpoint can go back in.
verdict step_through_delay_slot(run_control_state& state, event_control_record& ecs)
{
    if (!ecs.is_trap() || !ecs.control().trap_expected || !kivarch_single_step_through_delay_p(arch_of(ecs)) ||
        !kivarch_single_step_through_delay(arch_of(ecs), ecs.frame()))
        return verdict::undecided;
    trace_run("step through delay");
    ecs.event_thread->must_step_over_breakpoint = true;
    return ecs.control().is_stepping() ? verdict::undecided : keep_going(state, ecs);
}

verdict stop_quietly_if_asked(run_control_state& state, event_control_record& ecs)
{
    if (ecs.is_trap() && state.stop_at_next_trap) {
        trace_run("stopped");
        return stop_without_frame(state);
    }
    if (ecs.stop_soon == QUIET_STOP || ecs.stop_soon == QUIET_STOP_REMOTE) {
        trace_run("quietly stopped");
        return stop_stepping();
    }
    kiv_signal& signal = ecs.event_thread->stop_signal;
    if (ecs.stop_soon == QUIET_STOP_ATTACH &&
        (signal == KIV_SIGNAL_STOP || signal == KIV_SIGNAL_TRAP || signal == KIV_SIGNAL_0)) {
        signal = KIV_SIGNAL_0;
        return stop_stepping();
    }
    return verdict::undecided;
}

verdict explain_signal(run_control_state& state, event_control_record& ecs)
{
    const bool trap = ecs.is_trap();
    if (!trap && ecs.stop_soon == QUIET_STOP_NONE) {
        ecs.signal_unexplained = true;
        return verdict::undecided;
    }
    if (!build_stop_chain(ecs))
        return stop_without_frame(state);
    state.print_frame_at_stop = true; // a condition may have called a function, whose stop was silent

    const thread_step_state& control = ecs.control();
    if (!control.stop_chain.empty()) {
        ecs.event_thread->stop_signal = KIV_SIGNAL_TRAP;
        return verdict::undecided;
    }
    if (trap && ecs.stopped_by_watchpoint)
        trace_run("no user watchpoint explains watchpoint SIGTRAP, ignoring");
    // A trap instruction of the program's own ends no step, whatever command runs; the debugger's single-step
    // breakpoints, which stand in for stepping over an atomic sequence, do.
    const bool step_ended = !ecs.status.by_trap_instruction || ecs.at_single_step_breakpoint;
    const bool expected =
        ecs.stopped_by_watchpoint ||
        (step_ended && (control.trap_expected || (control.is_stepping() && !control.step_resume_breakpoint)));
    ecs.signal_unexplained = !(trap && expected);
    return verdict::undecided;
}

} // namespace

verdict examine_stop(run_control_state& state, event_control_record& ecs)
{
    return run_stages(state, ecs,
                      {
                          locate_stop,
                          finish_hop_past_single_step_breakpoint,
                          make_deferred_step,
                          hop_over_foreign_breakpoint,
                          turn_to_event_thread,
                          step_over_triggered_watchpoint,
                          forget_previous_stop,
                          hide_inline_frames,
                          step_through_delay_slot,
                          stop_quietly_if_asked,
                          explain_signal,
                          decide_on_stop,
                      });
}

} // namespace kiv
