// The event handler decides, for each event that the target reports, whether the program goes on or has stopped for
// the user. It is a series of stages over one event_control_record; each either settles the event or passes it on.
//
//   this file            the book-keeping common to all events, and the events that are not plain stops
//   stop_analysis.cpp    whose stop it is, and whether a breakpoint, a step or a signal caused it
//   stop_decision.cpp    what the signal or the breakpoints call for
//   step_decision.cpp    whether a stepping command has gone far enough
#include "arch/kivarch.h"
#include "breakpoint/catchpoint.h"
#include "breakpoint/internal.h"
#include "breakpoint/locations.h"
#include "common/errors.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "frame/frame.h"
#include "run/control_state.h"
#include "target/record.h"
#include "target/target.h"
#include "value/convenience.h"

namespace kiv {

namespace {

// Where a trap leaves the pc behind the breakpoint instruction, moves it back.
void back_up_over_breakpoint(const run_control_state& state, const event_control_record& ecs, regcache* registers)
{
    const core_addr overshoot = kivarch_decr_pc_after_break(get_regcache_arch(registers));
    if (overshoot == 0 || ecs.status.signal != KIV_SIGNAL_TRAP || ecs.reverse())
        return;
    const address_space* aspace = get_regcache_aspace(registers);
    const core_addr breakpoint_pc = regcache_read_pc(registers) - overshoot;
    if (!software_breakpoint_inserted_here_p(aspace, breakpoint_pc) &&
        !(non_stop && moribund_breakpoint_here_p(aspace, breakpoint_pc)))
        return;

    // A single step can also end just behind a breakpoint without having executed it.
    const bool ends_hardware_step = !state.single_step.singlestep_breakpoints_inserted_p && ecs.ptid == inferior_ptid &&
                                    thread_is_stepping(ecs.event_thread) &&
                                    ecs.event_thread->previous_stop_pc != breakpoint_pc;
    if (ends_hardware_step)
        return;
    const scoped_restore not_the_programs_doing(record_suspended, true);
    regcache_write_pc(registers, breakpoint_pc);
}

// On some systems a breakpoint instruction raises a fault instead of a trap.
void recognize_disguised_trap(event_control_record& ecs)
{
    const kiv_signal signal = ecs.status.signal;
    if (signal != KIV_SIGNAL_ILL && signal != KIV_SIGNAL_SEGV && signal != KIV_SIGNAL_EMT)
        return;
    if (breakpoint_inserted_here_p(get_regcache_aspace(get_thread_regcache(ecs.ptid)), thread_pc(ecs.ptid))) {
        trace_run("Treating signal as SIGTRAP");
        ecs.status.signal = KIV_SIGNAL_TRAP;
    }
}

void identify_event_thread(event_control_record& ecs)
{
    const inferior* inf = find_inferior_pid(ecs.ptid.pid);
    KIV_ASSERT(inf);
    ecs.stop_soon = inf->stop_soon;
    ecs.event_thread = find_thread_ptid(ecs.ptid);
    if (!ecs.event_thread)
        ecs.event_thread = add_thread(ecs.ptid);
}

void take_over_wait_state(run_control_state& state, event_control_record& ecs)
{
    const infwait_state awaited = std::exchange(state.wait_state, infwait_normal_state{});
    trace_run("%s", std::visit([](const auto& event) { return event.name; }, awaited));
    const bool breakpoints_out = std::holds_alternative<infwait_nonstep_watch_state>(awaited);
    ecs.stepped_over_watchpoint = breakpoints_out || std::holds_alternative<infwait_step_watch_state>(awaited);
    if (breakpoints_out && !ecs.status.process_ended())
        insert_breakpoints().raise_if_failed();
}

// Brings the debugger's picture of the program up to date with the fact that it has stopped.
void take_note_of_event(run_control_state& state, event_control_record& ecs)
{
    const bool stopped = ecs.status.kind == TARGET_WAITKIND_STOPPED;
    if (!ecs.status.process_ended())
        identify_event_thread(ecs);
    if (stopped)
        back_up_over_breakpoint(state, ecs, get_thread_regcache(ecs.ptid));
    reinit_frame_cache();
    breakpoint_retire_moribund();
    if (stopped)
        recognize_disguised_trap(ecs);

    if (!non_stop)
        set_executing(wildcard_ptid, false);
    else if (!ecs.status.process_ended())
        set_executing(ecs.ptid, false);
    take_over_wait_state(state, ecs);
}

verdict resume_unnoticed(run_control_state& state, const event_control_record& ecs)
{
    switch_context(ecs.ptid);
    resume(state, ecs.event_thread, false, KIV_SIGNAL_0, ecs.direction);
    return prepare_to_wait();
}

verdict handle_library_event(run_control_state& state, event_control_record& ecs)
{
    trace_run("TARGET_WAITKIND_LOADED");
    if (ecs.stop_soon == QUIET_STOP)
        return resume_unnoticed(state, ecs);
    if (ecs.stop_soon != QUIET_STOP_NONE)
        return examine_stop(state, ecs);

    switch_context(ecs.ptid);
    handle_solib_event();
    note_stop_pc(state, ecs, thread_pc(ecs.ptid));
    if (const verdict caught = consult_catchpoints(state, ecs); caught != verdict::undecided)
        return caught;
    if (stop_on_solib_events) {
        state.print_frame_at_stop = true;
        return stop_stepping();
    }
    if (!breakpoints_always_inserted())
        insert_breakpoints().raise_if_failed();
    return resume_unnoticed(state, ecs);
}

// Nothing of the process can be read any more, so it is made current without switch_to_thread.
void turn_to_ended_process(run_control_state& state, const event_control_record& ecs)
{
    inferior_ptid = ecs.ptid;
    set_current_inferior(find_inferior_pid(ecs.ptid.pid));
    set_current_program_space(current_inferior()->pspace);
    handle_vfork_child_exec_or_exit(false);
    drop_single_step_breakpoints(state.single_step);
    target_terminal_ours();
}

verdict handle_exit(run_control_state& state, const event_control_record& ecs)
{
    trace_run("TARGET_WAITKIND_EXITED");
    turn_to_ended_process(state, ecs);
    report_exit(ecs.status.exit_code);
    set_internalvar_integer(lookup_internalvar("_exitcode"), ecs.status.exit_code);
    current_inferior()->exit_code = ecs.status.exit_code;
    std_out_stream->flush();
    target_mourn_inferior();
    return stop_without_frame(state);
}

// A program that a signal ended is mourned before its end is told, so "[Inferior N exited]" comes first; one that
// exited tells its code first and is mourned after.
verdict handle_termination(run_control_state& state, const event_control_record& ecs)
{
    trace_run("TARGET_WAITKIND_SIGNALLED");
    turn_to_ended_process(state, ecs);
    target_mourn_inferior();
    report_signal_termination(ecs.status.signal);
    return stop_without_frame(state);
}

verdict handle_vfork_done(run_control_state& state, event_control_record& ecs)
{
    trace_run("TARGET_WAITKIND_VFORK_DONE");
    switch_context(ecs.ptid);
    current_inferior()->awaiting_vfork_done = false;
    current_inferior()->pspace->breakpoints_forbidden = false;
    return keep_going(state, ecs);
}

verdict syscall_stop_check(run_control_state& state, event_control_record& ecs)
{
    trace_run("TARGET_WAITKIND_SYSCALL_%s", ecs.status.kind == TARGET_WAITKIND_SYSCALL_ENTRY ? "ENTRY" : "RETURN");
    switch_context(ecs.ptid);
    note_stop_pc(state, ecs, thread_pc(ecs.ptid));
    if (any_syscall_catchpoints() && syscall_is_caught(ecs.status.syscall_number)) {
        trace_run("syscall number = '%d'", ecs.status.syscall_number);
        if (const verdict caught = consult_catchpoints(state, ecs); caught != verdict::undecided)
            return caught;
    }
    ecs.event_thread->stop_signal = KIV_SIGNAL_0;
    return keep_going(state, ecs);
}

verdict handle_end_of_history(run_control_state& state, event_control_record& ecs)
{
    trace_run("TARGET_WAITKIND_NO_HISTORY");
    note_stop_pc(state, ecs, thread_pc(ecs.ptid));
    state.print_frame_at_stop = true;
    report_no_history();
    return stop_stepping();
}

verdict handle_by_kind(run_control_state& state, event_control_record& ecs)
{
    switch (ecs.status.kind) {
    case TARGET_WAITKIND_LOADED: return handle_library_event(state, ecs);
    case TARGET_WAITKIND_EXITED: return handle_exit(state, ecs);
    case TARGET_WAITKIND_SIGNALLED: return handle_termination(state, ecs);
    case TARGET_WAITKIND_FORKED:
    case TARGET_WAITKIND_VFORKED: return handle_fork_event(state, ecs);
    case TARGET_WAITKIND_VFORK_DONE: return handle_vfork_done(state, ecs);
    case TARGET_WAITKIND_EXECD: return handle_exec_event(state, ecs);
    case TARGET_WAITKIND_SYSCALL_ENTRY:
    case TARGET_WAITKIND_SYSCALL_RETURN: return syscall_stop_check(state, ecs);
    case TARGET_WAITKIND_NO_HISTORY: return handle_end_of_history(state, ecs);
    case TARGET_WAITKIND_SPURIOUS: trace_run("TARGET_WAITKIND_SPURIOUS"); return resume_unnoticed(state, ecs);
    case TARGET_WAITKIND_STOPPED:
        trace_run("TARGET_WAITKIND_STOPPED");
        ecs.event_thread->stop_signal = ecs.status.signal;
        return examine_stop(state, ecs);
    default: return examine_stop(state, ecs);
    }
}

} // namespace

verdict handle_inferior_event(run_control_state& state, event_control_record& ecs)
{
    const target_waitkind kind = ecs.status.kind;
    if (kind == TARGET_WAITKIND_IGNORE) {
        trace_run("TARGET_WAITKIND_IGNORE");
        return prepare_to_wait();
    }
    if (kind == TARGET_WAITKIND_NO_RESUMED && target_can_async_p() && !foreground_execution) {
        trace_run("TARGET_WAITKIND_NO_RESUMED (ignoring)");
        return prepare_to_wait();
    }

    state.last_event = {ecs.ptid, ecs.status};
    state.dummy_stop = call_dummy_stop::none;
    if (kind == TARGET_WAITKIND_NO_RESUMED) {
        trace_run("TARGET_WAITKIND_NO_RESUMED");
        return stop_without_frame(state);
    }
    take_note_of_event(state, ecs);
    return handle_by_kind(state, ecs);
}

frame_record* event_control_record::frame() const
{
    KIV_ASSERT(ptid == inferior_ptid);
    return get_current_frame();
}

bool build_stop_chain(event_control_record& ecs)
{
    // The trap of a single-step breakpoint is the debugger's own, even where the breakpoints of the list were out
    // while a step took the program past one of them: a breakpoint at that address is reached as by any step.
    wait_status_record status = ecs.status;
    if (ecs.at_single_step_breakpoint)
        status.by_trap_instruction = false;
    bpstat_chain chain =
        bpstat_for_stop(get_regcache_aspace(get_thread_regcache(ecs.ptid)), ecs.stop_pc, ecs.ptid, status);
    ecs.event_thread = find_thread_ptid(ecs.ptid);
    if (!ecs.event_thread || ecs.event_thread->state == THREAD_EXITED)
        return false;
    ecs.control().stop_chain = std::move(chain);
    return true;
}

} // namespace kiv
