// Setting the program going: for a command (proceed), after an event (keep_going), and the resume that both end in.
#include "arch/kivarch.h"
#include "breakpoint/internal.h"
#include "breakpoint/locations.h"
#include "common/catchers.h"
#include "common/errors.h"
#include "common/observers.h"
#include "common/scope_guard.h"
#include "frame/frame.h"
#include "frame/inline_frames.h"
#include "run/control_state.h"
#include "run/signal_handling.h"
#include "target/target.h"
#include "ui/annotate.h"

namespace kiv {

namespace {

const data_key<inferior, run_control_state> run_control_key;

kivarch* thread_arch(ptid thread)
{
    return get_regcache_arch(get_thread_regcache(thread));
}

breakpoint_here breakpoint_under(ptid thread)
{
    regcache* registers = get_thread_regcache(thread);
    return breakpoint_here_p(get_regcache_aspace(registers), regcache_read_pc(registers));
}

bool scheduler_locked(bool step)
{
    return scheduler_locking_mode == scheduler_locking::on ||
           (scheduler_locking_mode == scheduler_locking::step && step);
}

void clear_proceed_status_thread(thread_record& thread)
{
    if (debug_run_control)
        trace_run("clear_proceed_status_thread (%s)", target_pid_to_str(thread.ptid));
    thread_step_state& control = thread.control;
    control.trap_expected = false;
    control.goal = not_stepping{};
    control.call_stepping_mode = STEP_CALLS_OVER_NO_LINES;
    control.step_finished = false;
    control.passes_over_handler = false;
    control.runs_to_finish = false;
    control.stop_chain.clear();
    thread.stop_requested = false;
}

// The trace gives the mode as the step count that it once was.
int traced_step_count(proceed_mode mode)
{
    switch (mode) {
    case proceed_mode::run: return 0;
    case proceed_mode::step: return 1;
    case proceed_mode::stop_at_next_trap: return -1;
    }
    return 0;
}

// The stages of proceed

// Whether the current thread must make one step before breakpoints can go in, lest its last stop be reported again.
bool must_step_off_stop(const run_control_state& state)
{
    if (thread_pc(inferior_ptid) == state.stop_pc && !executing_in_reverse() &&
        breakpoint_under(inferior_ptid) != breakpoint_here::none)
        return true;
    kivarch* arch = thread_arch(inferior_ptid);
    return kivarch_single_step_through_delay_p(arch) && kivarch_single_step_through_delay(arch, get_current_frame());
}

// The same for the thread that reported last, when the user has since turned to another. If so it becomes current.
bool prepare_to_proceed(run_control_state& state, bool step)
{
    const auto& [reporter, status] = state.last_event;
    const bool may_be_breakpoint = status.signal == KIV_SIGNAL_TRAP || status.signal == KIV_SIGNAL_ILL ||
                                   status.signal == KIV_SIGNAL_SEGV || status.signal == KIV_SIGNAL_EMT;
    if (status.kind != TARGET_WAITKIND_STOPPED || !may_be_breakpoint || scheduler_locked(step))
        return false;
    if (!schedule_multiple && reporter.pid != inferior_ptid.pid)
        return false;
    if (reporter == wildcard_ptid || reporter == inferior_ptid || breakpoint_under(reporter) == breakpoint_here::none)
        return false;

    if (step)
        state.hop_return_ptid = inferior_ptid;
    switch_to_thread(reporter);
    trace_run("prepare_to_proceed (step=%d), switched to [%s]", step, target_pid_to_str(inferior_ptid));
    return true;
}

void choose_signal_to_deliver(const run_control_state& state, thread_record* thread, kiv_signal requested)
{
    // The signal of the last event goes to the thread that is resumed, whichever reported it.
    if (thread_record* reporter = non_stop ? nullptr : find_thread_ptid(state.last_event.ptid))
        thread->stop_signal = std::exchange(reporter->stop_signal, KIV_SIGNAL_0);
    if (requested != KIV_SIGNAL_DEFAULT)
        thread->stop_signal = requested;
    else if (!get_pass_disposition(thread->stop_signal))
        thread->stop_signal = KIV_SIGNAL_0;
}

// The stages of resume

void skip_permanent_breakpoint(regcache* registers)
{
    kivarch* arch = get_regcache_arch(registers);
    if (!kivarch_skip_permanent_breakpoint_p(arch))
        throw_formatted_error("The program is stopped at a permanent breakpoint, but KIV does not know\n"
                              "how to step past a permanent breakpoint on this architecture.  Try using\n"
                              "a command like `return' or `jump' to continue execution.");
    kivarch_skip_permanent_breakpoint(arch, registers);
}

bool should_displace(kivarch* arch, const thread_record* thread, bool step, kiv_signal signal)
{
    return displaced_stepping_in_use(arch) && signal == KIV_SIGNAL_0 && !current_inferior()->awaiting_vfork_done &&
           (thread->control.trap_expected || (step && kivarch_software_single_step_p(arch)));
}

// A software single step would run the whole signal handler with the breakpoints out. So the handler runs first, with
// them in, and the step is made when it has come back. The thread is the current one.
void postpone_step_until_after_signal(single_step_state& single_step, thread_record* thread)
{
    if (!thread->control.step_resume_breakpoint) {
        insert_hp_step_resume_breakpoint_at_frame(thread, get_current_frame());
        thread->step_after_resume_point = true;
    }
    lift_single_step_breakpoints(single_step);
    insert_breakpoints().raise_if_failed();
    thread->control.trap_expected = false;
}

// Everything up to the target's resume; false when the thread has been queued instead.
bool start_thread(run_control_state& state, thread_record* thread, bool step, kiv_signal signal,
                  exec_direction direction)
{
    single_step_state& single_step = state.single_step;
    const ptid id = thread->ptid;
    kivarch* arch = thread_arch(id);
    check_quit();

    // The parent of a vfork does nothing until its child lets go; stepping goes on at that event.
    if (current_inferior()->awaiting_vfork_done) {
        trace_run("resume : clear step");
        step = false;
    }
    if (debug_run_control)
        trace_run("resume (step=%d, signal=%d), trap_expected=%d, current thread [%s] at 0x%x", step, signal,
                  thread->control.trap_expected, target_pid_to_str(id), thread_pc(id));
    if (breakpoint_under(id) == breakpoint_here::permanent)
        skip_permanent_breakpoint(get_thread_regcache(id));

    if (should_displace(arch, thread, step, signal)) {
        const std::optional<bool> hardware_step = displaced_step_prepare(id);
        if (!hardware_step)
            return false;
        step = *hardware_step;
    } else if (step) {
        step = software_single_step_if_needed(single_step, id, arch, thread_pc(id), direction);
    }
    if (single_step.singlestep_breakpoints_inserted_p && thread->control.trap_expected && signal != KIV_SIGNAL_0)
        postpone_step_until_after_signal(single_step, thread);
    KIV_ASSERT(!(single_step.singlestep_breakpoints_inserted_p && step));

    // While a thread steps over a breakpoint, the others could run through those that are out.
    const bool software_step = single_step.singlestep_breakpoints_inserted_p;
    const bool steps_over = (step || software_step) && thread->control.trap_expected;
    const bool alone = steps_over || (software_step && single_step.stepping_past_singlestep_breakpoint);
    const ptid scope = alone ? id : resume_scope_ptid(state, id, step);

    if (step && kivarch_cannot_step_breakpoint(arch) &&
        breakpoint_inserted_here_p(get_regcache_aspace(get_thread_regcache(id)), thread_pc(id)))
        step = false;
    if (thread->control.trap_expected && displaced_stepping_in_use(arch))
        trace_displaced_run(id);

    target_terminal_inferior();
    thread->stop_signal = KIV_SIGNAL_0;
    // For the same reason no signal handler may run unseen.
    const bool breakpoints_out = steps_over && !displaced_stepping_in_use(arch);
    target_pass_signals(breakpoints_out ? std::span<const bool>() : silently_passed_signals());
    target_resume(scope, step, signal);
    return true;
}

// False, after saying why, when the breakpoints cannot be inserted.
bool place_breakpoints_after_event(const event_control_record& ecs)
{
    thread_record* thread = ecs.event_thread;
    if (!thread->must_step_over_breakpoint) {
        // Any other error on the way is said in the same place.
        insertion_report report;
        if (!catch_errors([&] { report = insert_breakpoints(); }, "", catch_mask::error))
            return false;
        if (report.failed()) {
            report.print_failure();
            return false;
        }
    } else if (!displaced_stepping_in_use(get_regcache_arch(get_thread_regcache(ecs.ptid)))) {
        remove_breakpoints();
    }
    thread->control.trap_expected = thread->must_step_over_breakpoint;
    return true;
}

} // namespace

run_control_state& run_control_of(inferior* inf)
{
    return run_control_key.get_or_create(inf);
}

run_control_state& current_run_control()
{
    return run_control_of(current_inferior());
}

void hand_run_control_over(inferior* from, inferior* to)
{
    if (std::unique_ptr<run_control_state> state = run_control_key.release(from))
        run_control_key.set(to, std::move(state));
}

void keep_run_control_with_current_inferior(inferior* handler, const run_control_state& state)
{
    inferior* now = current_inferior();
    if (!non_stop && now != handler && run_control_key.get(handler) == &state)
        hand_run_control_over(handler, now);
}

core_addr current_stop_pc()
{
    return current_run_control().stop_pc;
}

void clear_proceed_status()
{
    run_control_state& state = current_run_control();
    for (thread_record& thread : thread_list)
        if (thread.state != THREAD_EXITED && (!non_stop || thread.ptid == inferior_ptid))
            clear_proceed_status_thread(thread);
    if (inferior_ptid != null_ptid)
        current_inferior()->stop_soon = QUIET_STOP_NONE;
    state.stop_at_next_trap = false;
    state.dummy_stop = call_dummy_stop::none; // the next stop may come without an event
    observer_notify_about_to_proceed();
    state.finish_registers.reset();
}

void proceed(std::optional<core_addr> address, kiv_signal signal, proceed_mode mode)
{
    run_control_state& state = current_run_control();
    if (!follow_pending_fork(state)) {
        normal_stop();
        if (target_can_async_p())
            inferior_event_handler(inferior_event::execution_complete);
        return;
    }

    // Following the fork may have made the child's inferior current.
    run_control_state& resumed = current_run_control();
    resumed.last_reported_ptid = inferior_ptid;
    if (mode == proceed_mode::step)
        resumed.step_start_func = find_pc_function(thread_pc(inferior_ptid));
    if (mode == proceed_mode::stop_at_next_trap)
        resumed.stop_at_next_trap = true;
    // A stepping command that has already set a step-resume breakpoint runs free to it: a single-step trap on the
    // way would not be expected, and would be reported as a signal.
    const bool step = mode == proceed_mode::stop_at_next_trap ||
                      (mode == proceed_mode::step && !inferior_thread()->control.step_resume_breakpoint);

    bool step_over = !address && must_step_off_stop(resumed);
    if (address)
        regcache_write_pc(get_current_regcache(), *address);
    trace_run("proceed (addr=0x%x, signal=%d, step=%d)", address.value_or(~core_addr{0}), signal,
              traced_step_count(mode));
    if (!non_stop && prepare_to_proceed(resumed, step))
        step_over = true;

    thread_record* thread = inferior_thread();
    place_breakpoints(thread, step_over);
    choose_signal_to_deliver(resumed, thread, signal);
    annotate_starting();
    std_out_stream->flush(); // what we have printed comes before what the program prints

    thread->previous_stop_pc = thread_pc(thread->ptid);
    thread->must_step_over_breakpoint = false;
    thread->step_after_resume_point = false;
    resumed.wait_state = infwait_normal_state{};
    resume(resumed, thread, step || step_over || bpstat_should_step(), thread->stop_signal, execution_direction);

    if (!target_can_async_p()) {
        wait_for_inferior();
        normal_stop();
    }
}

// Unless it is done with a copy of the instruction, stepping over one breakpoint takes them all out.
void place_breakpoints(thread_record* thread, bool step_over)
{
    const bool displaced = displaced_stepping_in_use(thread_arch(thread->ptid));
    if (step_over) {
        thread->control.trap_expected = true;
        if (!displaced)
            remove_breakpoints();
    }
    if (!thread->control.trap_expected || displaced)
        insert_breakpoints().raise_if_failed();
}

void resume(run_control_state& state, thread_record* thread, bool step, kiv_signal signal, exec_direction direction)
{
    KIV_ASSERT(thread->ptid == inferior_ptid);
    scope_exit resume_failure_cleanup(normal_stop);
    if (!start_thread(state, thread, step, signal, direction))
        set_running(thread->ptid, true); // as far as the user is concerned
    resume_failure_cleanup.release();
}

verdict keep_going(run_control_state& state, event_control_record& ecs)
{
    thread_record* thread = ecs.event_thread;
    scope_exit resume_failure_cleanup(normal_stop);
    thread->previous_stop_pc = thread_pc(ecs.ptid);
    // A signal that came instead of the trap leaves the step over the breakpoint still to be made.
    const bool step_over_unfinished = thread->control.trap_expected && !ecs.is_trap();
    const bool ready = step_over_unfinished || place_breakpoints_after_event(ecs);
    resume_failure_cleanup.release();
    if (!ready)
        return stop_stepping();

    if (ecs.is_trap() && !get_pass_disposition(KIV_SIGNAL_TRAP))
        thread->stop_signal = KIV_SIGNAL_0;
    resume(state, thread, thread_is_stepping(thread), thread->stop_signal, ecs.direction);
    return prepare_to_wait();
}

verdict prepare_to_wait()
{
    trace_run("prepare_to_wait");
    return verdict::keep_waiting;
}

verdict stop_stepping()
{
    trace_run("stop_stepping");
    return verdict::stop;
}

verdict stop_without_frame(run_control_state& state)
{
    state.print_frame_at_stop = false;
    return stop_stepping();
}

bool thread_is_stepping(const thread_record* thread)
{
    const thread_step_state& control = thread->control;
    return (control.is_stepping() && !control.step_resume_breakpoint) || control.trap_expected || bpstat_should_step();
}

ptid resume_scope_ptid(const run_control_state& state, ptid thread, bool step)
{
    if (non_stop || scheduler_locked(step || state.single_step.singlestep_breakpoints_inserted_p))
        return thread;
    return !schedule_multiple && current_target.to_multi_process() ? ptid_from_pid(thread.pid) : wildcard_ptid;
}

void switch_context(ptid thread)
{
    if (thread == inferior_ptid)
        return;
    if (debug_run_control)
        trace_run("Switching context from %s to %s", target_pid_to_str(inferior_ptid), target_pid_to_str(thread));
    switch_to_thread(thread);
}

core_addr thread_pc(ptid thread)
{
    return regcache_read_pc(get_thread_regcache(thread));
}

bool software_single_step_if_needed(single_step_state& single_step, ptid thread, kivarch* arch, core_addr pc,
                                    exec_direction direction)
{
    if (direction == exec_direction::reverse || !kivarch_software_single_step_p(arch) ||
        !kivarch_software_single_step(arch, get_current_frame()))
        return true;
    single_step.singlestep_breakpoints_inserted_p = true;
    single_step.singlestep_ptid = thread;
    single_step.singlestep_start_pc = pc;
    return false;
}

void lift_single_step_breakpoints(single_step_state& single_step)
{
    if (std::exchange(single_step.singlestep_breakpoints_inserted_p, false))
        remove_single_step_breakpoints();
}

void drop_single_step_breakpoints(single_step_state& single_step)
{
    single_step.singlestep_breakpoints_inserted_p = false;
    forget_single_step_breakpoints();
}

void init_wait_for_inferior()
{
    reset_breakpoints_for_new_run(inferior_phase::starting);
    clear_proceed_status();
    run_control_state& state = current_run_control();
    drop_single_step_breakpoints(state.single_step);
    state.last_event.ptid = wildcard_ptid;
    state.last_reported_ptid = inferior_ptid;
    state.hop_return_ptid = null_ptid;
    state.single_step.stepping_past_singlestep_breakpoint = false;
    state.wait_state = infwait_normal_state{};
    clear_inline_frame_state(wildcard_ptid);
}

} // namespace kiv
