// Forks, vforks and execs: which process the debugger stays with, and with which program and spaces.
#include "breakpoint/internal.h"
#include "breakpoint/locations.h"
#include "common/errors.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "run/control_state.h"
#include "ruk/error.h"
#include "run/execution_commands.h"
#include "symread/jit.h"
#include "symtab/shared_library.h"
#include "symtab/symbol_file.h"
#include "target/exec.h"
#include "target/target.h"

namespace kiv {

namespace {

// A stepping command over the call to fork, on its way from the parent to the child.
struct inherited_step {
    scoped_breakpoint step_resume;
    scoped_breakpoint exception_resume;
    thread_step_state control;
};

// The parent must lose its breakpoints, or the child's copies would count as duplicates and never be inserted.
inherited_step take_step_from(thread_record* parent)
{
    thread_step_state& control = parent->control;
    inherited_step step{scoped_breakpoint(copy_momentary_breakpoint(control.step_resume_breakpoint)),
                        scoped_breakpoint(copy_momentary_breakpoint(control.exception_resume_breakpoint)), control};
    delete_step_resume_breakpoint(parent);
    delete_exception_resume_breakpoint(parent);
    control.goal = not_stepping{};
    return step;
}

void give_step_to(thread_record* child, inherited_step step)
{
    thread_step_state& control = child->control;
    control.step_resume_breakpoint = step.step_resume.release();
    control.exception_resume_breakpoint = step.exception_resume.release();
    control.goal = step.control.goal;
    control.call_stepping_mode = step.control.call_stepping_mode;
}

// The user may have set breakpoints since the fork was caught, which the child has never had.
void reset_breakpoints_after_follow()
{
    const thread_step_state& control = inferior_thread()->control;
    for (breakpoint* momentary : {control.step_resume_breakpoint.get(), control.exception_resume_breakpoint.get()})
        if (momentary)
            update_momentary_thread(momentary, inferior_ptid);
    breakpoint_re_set();
    insert_breakpoints().raise_if_failed();
}

bool follow_fork_of_current_thread(run_control_state& state, bool should_resume)
{
    const bool follow_child = follow_fork_mode == follow_fork::child;
    const ptid parent = inferior_ptid;
    const ptid child = inferior_thread()->pending_follow.related_ptid;
    inherited_step step = follow_child && should_resume ? take_step_from(inferior_thread()) : inherited_step{};
    if (target_follow_fork(follow_child) != 0)
        return false;

    if (thread_record* thread = find_thread_ptid(parent))
        thread->pending_follow = {};
    state.last_event.ptid = wildcard_ptid;
    if (follow_child)
        hand_run_control_over(find_inferior_pid(parent.pid), find_inferior_pid(child.pid));
    switch_to_thread(follow_child ? child : parent);
    if (follow_child) {
        if (should_resume)
            give_step_to(inferior_thread(), std::move(step));
        else
            report_warning("Not resuming: switched threads before following fork child.\n");
        reset_breakpoints_after_follow();
    }
    return should_resume;
}

void turn_event_to(event_control_record& ecs, ptid thread)
{
    switch_to_thread(thread);
    ecs.take_for(inferior_thread());
}

void give_own_spaces(inferior* inf)
{
    inf->pspace = add_program_space(maybe_new_address_space());
    inf->aspace = inf->pspace->aspace;
    set_current_program_space(inf->pspace);
}

// The old inferior keeps its program, to be run again.
void move_process_to_new_inferior()
{
    inferior* previous = current_inferior();
    inferior* successor = add_inferior(previous->pid);
    successor->continuations = std::exchange(previous->continuations, {}); // they wait for the process's stop
    disown_process(previous);
    give_own_spaces(successor);
    hand_run_control_over(previous, successor);
    set_current_inferior(successor);
    registers_changed(); // the caches name the old address space
}

void load_new_program(const std::string& path)
{
    const unsigned flags = current_inferior()->symbol_read_flags;
    const ruk_reports_once reports; // one file, opened twice
    exec_file_load(path, false);
    symbol_file_add_from_name(path, flags | symfile_main | symfile_defer_bp_reset, {}, 0);
    if (!(flags & symfile_no_read))
        set_initial_language();
    libraries_inferior_created(false);
    jit_after_exec();
    breakpoint_re_set();
    insert_breakpoints().raise_if_failed();
}

// The thread is the current one.
void follow_exec(thread_record* thread, const std::string& path)
{
    // The instructions that the breakpoints replaced are gone with the old program.
    mark_breakpoints_out();
    update_breakpoints_after_exec();
    thread->control.step_resume_breakpoint = {};
    thread->control.exception_resume_breakpoint = {};
    thread->control.goal = not_stepping{};
    thread->stop_requested = false;

    unfiltered_printf("%s is executing new program: %s\n", target_pid_to_str(thread->ptid), path);
    std_out_stream->flush();
    reset_breakpoints_for_new_run(inferior_phase::execd);
    no_shared_libraries();
    if (follow_exec_mode == follow_exec_in::new_inferior)
        move_process_to_new_inferior();
    KIV_ASSERT(current_program_space == current_inferior()->pspace);
    load_new_program(system_root + path);
}

void detach_vfork_parent(inferior* child, bool exec)
{
    const int parent_pid = child->vfork_parent->pid;
    const scoped_restore_current_thread keep_thread;
    switch_to_thread(any_live_thread_of_process(parent_pid)->ptid);
    // Or the breakpoints would be lifted through the shared spaces from the child as well.
    const scoped_restore without_program_space(child->pspace, nullptr);
    const scoped_restore without_address_space(child->aspace, nullptr);
    if (debug_run_control || info_verbose) {
        target_terminal_ours();
        filtered_fprintf(*std_log_stream, "Detaching vfork parent process %d after child %s.\n", parent_pid,
                         exec ? "exec" : "exit");
    }
    target_detach({}, false);
}

// So that mourning the child does not touch what belongs to the parent, and the child can be run again by itself.
void separate_exited_vfork_child(inferior* child)
{
    const scoped_restore no_frames_to_read(inferior_ptid, null_ptid);
    give_own_spaces(child);
    child->symbol_read_flags = symfile_no_read;
    clone_program_space(child->pspace, child->vfork_parent->pspace);
}

void resume_vfork_parent(int pid)
{
    const scoped_restore_current_thread keep_thread;
    trace_run("resuming vfork parent process %d", pid);
    iterate_over_threads([pid](thread_record* thread) {
        if (thread->ptid.pid == pid && thread->state == THREAD_RUNNING && !thread->executing &&
            !thread->stop_requested && thread->stop_signal == KIV_SIGNAL_0) {
            trace_run("resuming vfork parent thread %s", target_pid_to_str(thread->ptid));
            proceed_thread(thread);
        }
        return false;
    });
}

} // namespace

verdict handle_fork_event(run_control_state& state, event_control_record& ecs)
{
    trace_run("TARGET_WAITKIND_FORKED");
    finish_displaced_fork(ecs);
    switch_context(ecs.ptid);
    const ptid parent = ecs.ptid;
    const ptid child = ecs.status.related_ptid;
    // At once, since the fork may be followed much later, with other breakpoints. A vfork child has no memory of its
    // own.
    if (ecs.status.kind == TARGET_WAITKIND_FORKED)
        detach_breakpoints(child.pid);
    lift_single_step_breakpoints(state.single_step);
    ecs.event_thread->pending_follow = ecs.status;

    note_stop_pc(state, ecs, thread_pc(parent));
    if (const verdict caught = consult_catchpoints(state, ecs); caught != verdict::undecided)
        return caught;

    const bool follow_child = follow_fork_mode == follow_fork::child;
    if (!follow_pending_fork(state))
        return stop_stepping();
    if (non_stop && !detach_on_fork) {
        turn_event_to(ecs, follow_child ? parent : child);
        (void)keep_going(state, ecs); // the event is decided by the process that is followed
    }
    turn_event_to(ecs, follow_child ? child : parent);
    return keep_going(state, ecs);
}

bool follow_pending_fork(run_control_state& state)
{
    bool should_resume = true;
    if (!non_stop) {
        const auto& [forker, status] = state.last_event;
        if (!status.is_fork())
            return true;
        // The user has turned to another thread since the fork was caught; the command was not meant for this one.
        if (forker != wildcard_ptid && forker != inferior_ptid) {
            switch_to_thread(forker);
            should_resume = false;
        }
    }
    return inferior_thread()->pending_follow.is_fork() ? follow_fork_of_current_thread(state, should_resume)
                                                       : should_resume;
}

verdict handle_exec_event(run_control_state& state, event_control_record& ecs)
{
    trace_run("TARGET_WAITKIND_EXECD");
    switch_context(ecs.ptid);
    drop_single_step_breakpoints(state.single_step);
    note_stop_pc(state, ecs, thread_pc(ecs.ptid));
    handle_vfork_child_exec_or_exit(true);
    follow_exec(ecs.event_thread, ecs.status.execd_pathname);

    const verdict caught = consult_catchpoints(state, ecs);
    return caught != verdict::undecided ? caught : keep_going(state, ecs);
}

void handle_vfork_child_exec_or_exit(bool exec)
{
    inferior* child = current_inferior();
    inferior* parent = child->vfork_parent;
    if (!parent)
        return;
    const bool keep_parent = !parent->detach_pending;
    if (!keep_parent)
        detach_vfork_parent(child, exec);
    else if (exec)
        give_own_spaces(child);
    else
        separate_exited_vfork_child(child);

    if (keep_parent)
        child->removable = true;
    parent->detach_pending = false;
    parent->vfork_child = nullptr;
    child->vfork_parent = nullptr;
    KIV_ASSERT(current_program_space == child->pspace);
    if (keep_parent && non_stop)
        resume_vfork_parent(parent->pid);
}

} // namespace kiv
