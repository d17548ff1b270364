// Taking events from the target: in a loop of our own, or one at a time when the event loop says that one is ready.
#include "common/catchers.h"
#include "common/observers.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "run/control_state.h"
#include "lang/language.h"
#include "run/execution_commands.h"
#include "symtab/overlay.h"
#include "target/target.h"
#include "top/console_input.h"
#include "trace/tracepoint.h"
#include "value/value.h"

namespace kiv {

namespace {

// Carries events from the target to handle_inferior_event and does what its verdict calls for.
// wait_for_inferior blocks and loops until the verdict is no longer keep_waiting. The event loop
// enters inferior_event_handler instead, which takes one event without blocking and, at a stop, is
// entered again to finish the command or go on with its next step. Both ways fetch through
// take_event, and both hold a guard that settles the thread states if handling throws. The
// observers keep remembered thread ids true when threads are renamed or exit.
void trace_wait_result(ptid filter, const event_control_record& ecs)
{
    const std::string awaited = filter.pid == -1 ? "" : " [" + target_pid_to_str(filter) + "]";
    log_printf("infrun: target_wait (%d%s, status) =\ninfrun:   %d [%s],\ninfrun:   %s\n", filter.pid, awaited,
               ecs.ptid.pid, target_pid_to_str(ecs.ptid), wait_status_to_string(ecs.status));
}

event_control_record take_event(ptid filter, int options)
{
    // The program has been running, so what was known about mapped overlays may no longer hold.
    overlay_cache_invalid = true;
    event_control_record ecs{.direction = execution_direction};
    ecs.ptid = target_wait(filter, ecs.status, options);
    if (debug_run_control)
        trace_wait_result(filter, ecs);
    return ecs;
}

void delete_stepping_breakpoints()
{
    if (!target_has_execution_current_thread())
        return;
    // In all-stop mode the whole program has stopped and every live thread is tidied. In non-stop
    // mode other threads may be in the middle of a step and still need theirs.
    for (thread_record& thread : thread_list)
        if (thread.state != THREAD_EXITED && (!non_stop || thread.ptid == inferior_ptid)) {
            delete_step_resume_breakpoint(&thread);
            delete_exception_resume_breakpoint(&thread);
        }
}

// Tells whether the command has ended with this stop.
bool finish_asynchronous_stop(const event_control_record& ecs)
{
    delete_stepping_breakpoints();
    // A stop_soon other than QUIET_STOP_NONE marks a stop that belongs to some setup step, which
    // sees to the announcement itself, as start_remote does.
    const inferior* inf = find_inferior_id(inferior_number_of_pid(ecs.ptid.pid));
    if (!inf || inf->stop_soon == QUIET_STOP_NONE)
        normal_stop();

    // Found again by its id because normal_stop may have deleted the record; the pointer in ecs is
    // only tested for null.
    const thread_record* thread = ecs.event_thread ? find_thread_ptid(ecs.ptid) : nullptr;
    // A command like "step 3" is between steps after its first stop. It then gets
    // execution_continues, which runs the intermediate continuations and leaves the final ones for
    // the last stop.
    const bool more_steps = thread && target_has_execution_current_thread() && thread->between_steps();
    inferior_event_handler(more_steps ? inferior_event::execution_continues : inferior_event::execution_complete);
    return !more_steps;
}

// Tells whether the event ended a command.
bool handle_ready_event()
{
    // In non-stop mode the user is at work on another thread meanwhile.
    std::optional<scoped_restore_traceframe> keep_trace_frame;
    // Declared after the trace frame's holder and so destroyed before it: the thread comes back
    // first, then the trace frame.
    std::optional<scoped_restore_current_thread> keep_thread;
    if (non_stop) {
        keep_trace_frame.emplace();
        switch_traceframe(-1);
        keep_thread.emplace();
    }
    // While the event is handled, the direction is the one the target reports; the user's setting
    // returns afterwards.
    const scoped_restore direction_of_event(execution_direction, current_target.to_execution_direction());
    const scoped_value_mark free_values;

    event_control_record ecs = take_event(wait_ptid(current_run_control().wait_state), TARGET_WNOHANG);
    // Fetched before the handling, which may make another inferior current.
    // keep_run_control_with_current_inferior needs the one that the state came from.
    inferior* handler = current_inferior();
    run_control_state& state = run_control_of(handler);
    // Captures by reference and reads ecs only when it runs. Non-stop mode settles just the
    // event's thread, all-stop mode every thread.
    scope_exit finish_thread_state_cleanup([&] { finish_thread_state(non_stop ? ecs.ptid : wildcard_ptid); });
    const verdict result = handle_inferior_event(state, ecs);
    keep_run_control_with_current_inferior(handler, state);
    const bool command_done = result == verdict::stop && finish_asynchronous_stop(ecs);
    finish_thread_state_cleanup.release();
    return command_done;
}

void fetch_inferior_event()
{
    // Read first, because handling the event can end the foreground command. Comparing before and
    // after shows whether the prompt is due.
    const bool was_in_foreground = foreground_execution;
    const bool command_done = handle_ready_event();
    if (interp_async_mode && was_in_foreground && !foreground_execution)
        display_top_level_prompt();
    // Only a command that ran in the background is reported, and not while the current thread is
    // still running.
    if (command_done && !was_in_foreground && exec_done_display &&
        (inferior_ptid == null_ptid || !is_running(inferior_ptid)))
        unfiltered_printf("completed.\n");
}

void abandon_commands()
{
    clear_stop_actions();
    // The true tells the continuations that the command was cut short, so they can release what
    // they hold without going on.
    run_all_intermediate_continuations(true);
    run_all_continuations(true);
    sync_execution_done();
    display_top_level_prompt();
}

void complete_execution()
{
    // Read before any continuation runs, since one of them may change the answer.
    const bool has_execution = target_has_execution_current_thread();
    if (!non_stop && has_execution)
        current_target.to_async(nullptr);
    if (inferior_ptid != null_ptid)
        run_inferior_continuations(false);

    // Continuations may touch memory, so they come before the breakpoints' commands, which may resume the program.
    if (non_stop && has_execution) {
        run_intermediate_continuations_thread(inferior_thread(), false);
        run_continuations_thread(inferior_thread(), false);
    } else {
        run_all_intermediate_continuations(false);
        run_all_continuations(false);
    }
    if (interp_async_mode) {
        check_frame_language_change();
        // An error in a breakpoint's commands ends here and does not undo the completed stop.
        catch_errors(bpstat_run_breakpoint_commands, "", catch_mask::all);
    }
}

// A thread that the user sees running but that the target is not running will report nothing: its stop is made up.
void report_pending_stop(thread_record* thread)
{
    const scoped_restore_current_thread keep_thread;
    event_control_record ecs{
        .ptid = thread->ptid, .status = {.kind = TARGET_WAITKIND_STOPPED}, .direction = execution_direction};
    if (handle_inferior_event(current_run_control(), ecs) == verdict::keep_waiting)
        return;
    normal_stop();
    // The stop was asked for from outside the command, so its continuations are told that it was
    // interrupted.
    run_intermediate_continuations_thread(inferior_thread(), true);
    run_continuations_thread(inferior_thread(), true);
}

void run_control_stop_requested(ptid filter)
{
    // Done first, so that a thread waiting for its turn at a displaced step is not started after
    // the stop was requested.
    cancel_displaced_step_requests(filter);
    iterate_over_threads([filter](thread_record* thread) {
        if (ptid_match(thread->ptid, filter) && thread->state == THREAD_RUNNING && !thread->executing)
            report_pending_stop(thread);
        // False keeps the iteration going to the next thread.
        return false;
    });
}

void run_control_ptid_changed(ptid old_ptid, ptid new_ptid)
{
    if (inferior_ptid == old_ptid)
        inferior_ptid = new_ptid;
    if (inferior* inf = find_inferior_pid(old_ptid.pid)) {
        run_control_state& state = run_control_of(inf);
        // These ids are kept per inferior and would otherwise go on naming a thread that has been
        // renamed.
        for (ptid* kept : {&state.single_step.singlestep_ptid, &state.hop_return_ptid})
            if (*kept == old_ptid)
                *kept = new_ptid;
    }
    rename_displaced_stepping_thread(old_ptid, new_ptid);
}

// Resets the last event's id to the wildcard, so that get_last_target_status does not name a
// thread that is gone.
void run_control_thread_exited(thread_record* thread, bool)
{
    if (inferior* inf = find_inferior_pid(thread->ptid.pid))
        if (run_control_state& state = run_control_of(inf); thread->ptid == state.last_event.ptid)
            state.last_event.ptid = wildcard_ptid;
}

} // namespace

verdict take_and_handle_event(ptid filter)
{
    // A watchpoint or a condition makes events by the thousand, and unwinding makes values for each.
    const scoped_value_mark free_values;
    // Options of 0 let the wait block, unlike the TARGET_WNOHANG of handle_ready_event.
    event_control_record ecs = take_event(filter, 0);
    scope_exit finish_thread_state_cleanup([] { finish_thread_state(wildcard_ptid); });
    inferior* handler = current_inferior();
    run_control_state& state = run_control_of(handler);
    const verdict result = handle_inferior_event(state, ecs);
    keep_run_control_with_current_inferior(handler, state);
    finish_thread_state_cleanup.release();
    return result;
}

void wait_for_inferior()
{
    trace_run("wait_for_inferior ()");
    // A scope guard, so the breakpoints go even when handling an event throws.
    const scope_exit tidy_up(delete_stepping_breakpoints);
    while (take_and_handle_event(wait_ptid(current_run_control().wait_state)) == verdict::keep_waiting)
        continue;
}

void inferior_event_handler(inferior_event event)
{
    // Takes effect only if something below throws; the release at the end leaves the stop actions
    // in place.
    scope_exit drop_stop_actions(clear_stop_actions);
    switch (event) {
    case inferior_event::ready:
        if (!catch_errors(fetch_inferior_event, "", catch_mask::all))
            abandon_commands();
        break;
    case inferior_event::execution_complete: complete_execution(); break;
    case inferior_event::execution_continues:
        if (non_stop)
            run_intermediate_continuations_thread(inferior_thread(), false);
        else
            run_all_intermediate_continuations(false);
        break;
    default: unfiltered_printf("Event type not recognized.\n"); break;
    }
    drop_stop_actions.release();
}

void start_remote(bool from_tty)
{
    // Set before the wait, so that the stop of the connection is handled as part of the setup. The
    // setup is completed before normal_stop announces the stop.
    current_inferior()->stop_soon = QUIET_STOP_REMOTE;
    wait_for_inferior();
    complete_inferior_setup(&current_target, from_tty);
    normal_stop();
}

const target_event& get_last_target_status()
{
    return current_run_control().last_event;
}

void attach_run_control_observers()
{
    observer_attach_thread_ptid_changed(run_control_ptid_changed);
    observer_attach_thread_stop_requested(run_control_stop_requested);
    observer_attach_thread_exit(run_control_thread_exited);
    // The state is filed by process number, and a later process given the same number must not
    // inherit it.
    observer_attach_inferior_exit([](inferior* inf) { remove_displaced_stepping_state(inf->pid); });
}

} // namespace kiv
