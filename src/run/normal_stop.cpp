// Finishing a stop: the debugger takes the program and the terminal back, and tells the user what happened.
#include "breakpoint/locations.h"
#include "cli/command.h"
#include "cli/user_command.h"
#include "common/catchers.h"
#include "common/errors.h"
#include "common/observers.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "expr/print_commands.h"
#include "frame/frame.h"
#include "frame/frame_printing.h"
#include "run/control_state.h"
#include "target/target.h"
#include "top/console_input.h"
#include "ui/annotate.h"
#include "ui/ui_out.h"

namespace kiv {

namespace {

// Does nothing itself, and exists to be hooked.
std::shared_ptr<cmd_list_element> stop_hook_command;

// The current thread, if it has been running and is still there. A hook or a display may put an end to it at any time.
thread_record* stopped_thread(const wait_status_record& last)
{
    // The record is a snapshot of the event and cannot tell that the process has died since, so
    // the target and the thread list are asked again at every call. The result can be null, and a
    // pointer must not be kept across code that runs user commands.
    return !last.process_ended() && target_has_execution_current_thread() ? find_thread_ptid(inferior_ptid) : nullptr;
}

// Stops in threads 1, 2, 2 and 1 print the line at the second and the fourth. In non-stop mode
// nothing is printed and the remembered thread stays as it is.
void announce_thread_switch(run_control_state& state)
{
    if (non_stop || state.last_reported_ptid == inferior_ptid)
        return;
    target_terminal_ours_for_output();
    filtered_printf("[Switching to %s]\n", target_pid_to_str(inferior_ptid));
    annotate_thread_changed();
    state.last_reported_ptid = inferior_ptid;
}

void take_breakpoints_out()
{
    if (!target_has_execution_current_thread())
        return;
    // With breakpoints always inserted, the short circuit keeps remove_breakpoints from being
    // called at all. A result other than 0 means that some could not be taken out, and the user is
    // told.
    if (breakpoints_always_inserted() || remove_breakpoints() == 0)
        return;
    target_terminal_ours_for_output();
    filtered_printf("Cannot remove breakpoints because program is no longer writable.\n"
                    "Further execution is probably impossible.\n");
}

// Tells whether the user is to see the stop: not so between the steps of one command.
bool take_control(run_control_state& state, const wait_status_record& last)
{
    const bool no_thread_reported = last.process_ended() || last.kind == TARGET_WAITKIND_NO_RESUMED;
    // Runs on either return and also when an error is raised. The ptid is captured now, as the
    // selection may change on the way. In non-stop mode an event without a thread marks nothing,
    // because other threads may still run; in all-stop mode all threads are marked.
    const scope_exit show_threads_as_stopped([&, thread = inferior_ptid] {
        if (!non_stop || !no_thread_reported)
            finish_thread_state(non_stop ? thread : wildcard_ptid);
    });

    if (last.kind == TARGET_WAITKIND_NO_RESUMED) {
        target_terminal_ours_for_output();
        filtered_printf("No unwaited-for children left.\n");
    } else if (stopped_thread(last)) {
        announce_thread_switch(state);
    }
    take_breakpoints_out();
    // The signal arrived while a display expression was being evaluated. The display is switched
    // off, or it would raise the same signal at each stop.
    if (state.stopped_by_signal)
        display_disable_current();
    // In a "step 3" the stops after the first and the second step end here: the terminal stays
    // with the program, and present_stop is not called.
    if (const thread_record* thread = stopped_thread(last); thread && thread->between_steps())
        return false;

    target_terminal_ours();
    sync_execution_done();
    // A stop in a function that the debugger called must not move the source position the user was
    // looking at.
    if (has_stack_frames() && state.dummy_stop == call_dummy_stop::none)
        set_current_source_from_frame(get_current_frame(), true);
    return true;
}

// Nothing when the breakpoints have said all.
std::optional<print_what> print_reason_for_stop(const run_control_state& state, const thread_step_state& control,
                                                target_waitkind kind)
{
    switch (bpstat_print(control.stop_chain, kind)) {
    case print_src_and_loc: return SRC_AND_LOC;
    case print_src_only: return SRC_LINE;
    case print_nothing: return std::nullopt;
    case print_unknown: break;
    }
    const bool stepped_within_function = control.step_finished &&
                                         frame_id_eq(control.origin().frame, get_frame_id(get_current_frame())) &&
                                         state.step_start_func == find_pc_function(state.stop_pc);
    return stepped_within_function ? SRC_LINE : SRC_AND_LOC;
}

void show_stop(run_control_state& state, target_waitkind kind)
{
    // Done even when nothing is to be printed, because later commands work on the selected frame.
    select_frame(get_current_frame());
    if (!state.print_frame_at_stop || silent_batch_mode)
        return;
    if (const std::optional<print_what> what = print_reason_for_stop(state, inferior_thread()->control, kind))
        print_stack_frame(get_selected_frame(), false, *what);
    // A display that calls a function has a stop of its own, a silent one.
    const scoped_restore keep_printing(state.print_frame_at_stop);
    do_displays();
}

void return_from_called_function()
{
    frame_record* frame = get_current_frame();
    KIV_ASSERT(get_frame_type(frame) == DUMMY_FRAME);
    // Popping the dummy frame puts back the registers saved before the call. The cached frames
    // then describe a stack that is gone, so the cache has to be rebuilt before a frame is
    // selected.
    frame_pop(frame);
    reinit_frame_cache();
    select_frame(get_current_frame());
}

void present_stop(run_control_state& state, const wait_status_record& last)
{
    // The hook runs even when the process has ended. An error in it is printed and does not keep
    // the stop from being shown, and the flag is restored in case the hook runs the program and so
    // changes it.
    if (stop_hook_command) {
        const scoped_restore keep_printing(state.print_frame_at_stop);
        catch_errors([] { execute_cmd_pre_hook(*stop_hook_command); }, "Error while running hook_stop:\n",
                     catch_mask::all);
    }
    if (last.process_ended() || !has_stack_frames())
        return;
    if (state.dummy_stop == call_dummy_stop::none)
        show_stop(state, last.kind);
    // The copy has to be made before the dummy frame is popped below, which overwrites the
    // registers that hold the returned value. The thread is looked up again because the hook or a
    // display may have ended it.
    if (const thread_record* thread = stopped_thread(last);
        thread && thread->control.runs_to_finish && !executing_in_reverse())
        state.finish_registers = regcache_dup(get_current_regcache());
    if (state.dummy_stop == call_dummy_stop::stack_dummy)
        return_from_called_function();
}

// "finish" tells the observers itself, once it has the returned value; a call pretends that the program never ran.
bool observers_hear_of_stop(const wait_status_record& last)
{
    const thread_record* thread = stopped_thread(last);
    if (!thread || last.kind == TARGET_WAITKIND_NO_RESUMED)
        return true;
    const thread_step_state& control = thread->control;
    // A "finish" is held back only when its stop chain has an entry. If something else interrupts
    // it and the chain is empty, the observers are told from here like at any other stop.
    return !thread->between_steps() && !control.in_inferior_call &&
           !(control.runs_to_finish && !control.stop_chain.empty());
}

void report_reason(std::string_view reason)
{
    if (current_uiout->is_mi_like_p())
        current_uiout->field_string("reason", reason);
}

void report_signal_name_and_meaning(ui_out& out, kiv_signal signal)
{
    annotate_signal_name();
    out.field_string("signal-name", kiv_signal_to_name(signal));
    annotate_signal_name_end();
    out.text(", ");
    annotate_signal_string();
    out.field_string("signal-meaning", kiv_signal_to_string(signal));
    annotate_signal_string_end();
}

} // namespace

void normal_stop()
{
    run_control_state& state = current_run_control();
    const wait_status_record last = state.last_event.status; // a copy: the hook may run the program again
    if (take_control(state, last))
        present_stop(state, last);

    annotate_stopped();
    if (observers_hear_of_stop(last)) {
        const thread_record* thread = find_thread_ptid(inferior_ptid);
        observer_notify_normal_stop(thread ? &thread->control.stop_chain : nullptr, state.print_frame_at_stop);
    }
    // After the observers, which were handed this same chain. The deletion removes the temporary
    // breakpoints that it refers to.
    if (const thread_record* thread = stopped_thread(last))
        auto_delete_breakpoints(thread->control.stop_chain);
    prune_inferiors();
}

void report_exit(int code)
{
    ui_out& out = *current_uiout;
    const inferior* inf = current_inferior();
    annotate_exited(code);
    report_reason(code != 0 ? "exited" : "exited-normally");
    out.text(string_printf("[Inferior %d (%s) exited ", inf->number, target_pid_to_str(ptid_from_pid(inf->pid))));
    if (code != 0) {
        out.text("with code ");
        // The code is shown in octal with a leading 0, so an exit with 10 reads "012".
        out.field_fmt("exit-code", "0%o", code);
    } else {
        out.text("normally");
    }
    out.text("]\n");
    child_exit_status = code;
}

void report_signal_termination(kiv_signal signal)
{
    ui_out& out = *current_uiout;
    annotate_signalled();
    report_reason("exited-signalled");
    out.text("\nProgram terminated with signal ");
    report_signal_name_and_meaning(out, signal);
    out.text(".\nThe program no longer exists.\n");
}

void report_signal_received(const thread_record* thread, kiv_signal signal)
{
    ui_out& out = *current_uiout;
    annotate_signal();
    // Signal 0 means that the thread stopped without one, for instance because it was asked to.
    // The output for thread number 3 ends in "] #3 stopped."; a machine interface gets the fields
    // of a signal stop in either case.
    if (signal == KIV_SIGNAL_0 && !out.is_mi_like_p()) {
        out.text("\n[");
        out.field_string("thread-name", target_pid_to_str(thread->ptid));
        out.field_fmt("thread-id", "] #%d", thread->number);
        out.text(" stopped");
    } else {
        out.text("\nProgram received signal ");
        report_reason("signal-received");
        report_signal_name_and_meaning(out, signal);
    }
    out.text(".\n");
}

void report_no_history()
{
    current_uiout->text("\nNo more reverse-execution history.\n");
}

void report_end_of_step(const thread_record* thread)
{
    // Intermediate steps give no reason, so that a machine interface sees one for the whole
    // command.
    if (!thread->between_steps())
        report_reason("end-stepping-range");
}

void register_stop_hook()
{
    // The pointer then stays null, and present_stop runs no hook.
    if (dbx_compat)
        return;
    // Shares ownership of the command, so that present_stop can still use it if the command table
    // lets go of it.
    stop_hook_command = add_top_command("stop", command_class::obscure, real_command_noop,
                                        "There is no `stop' command, but you can set a hook on `stop'.\n"
                                        "This allows you to set a list of commands to be run each time execution\n"
                                        "of the program stops.")
                            ->shared_from_this();
}

} // namespace kiv
