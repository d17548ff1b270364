// The inside of run control: its memory between events, the record of one event, and what its parts call in each other.
#pragma once

#include "arch/register_cache.h"
#include "frame/function_lookup.h"
#include "run/run_control.h"
#include "run/thread.h"
#include "ui/output.h"

#include <initializer_list>
#include <optional>
#include <type_traits>
#include <variant>

namespace kiv {

struct frame_record;
struct inferior;
struct sal_record;

enum class scheduler_locking { off, on, step };
enum class follow_fork { child, parent };
enum class follow_exec_in { new_inferior, same_inferior };

extern scheduler_locking scheduler_locking_mode;
extern follow_fork follow_fork_mode;
extern follow_exec_in follow_exec_mode;

// Whether the user wants displaced stepping as things stand.
bool displaced_stepping_wanted();

// What the last resume was for, and so what the next event means. Each is named as the trace names it; all but the
// first were resumes of one thread, whose event alone the next wait asks for.
struct infwait_normal_state {
    static constexpr const char* name = "infwait_normal_state";
};
struct infwait_thread_hop_state { // the thread steps past a breakpoint that is meant for another
    static constexpr const char* name = "infwait_thread_hop_state";
    kiv::ptid ptid;
};
struct infwait_step_watch_state { // a step over a triggered watchpoint, with the watchpoints left in
    static constexpr const char* name = "infwait_step_watch_state";
    kiv::ptid ptid;
};
struct infwait_nonstep_watch_state { // the same with all breakpoints removed
    static constexpr const char* name = "infwait_nonstep_watch_state";
    kiv::ptid ptid;
};
using infwait_state =
    std::variant<infwait_normal_state, infwait_thread_hop_state, infwait_step_watch_state, infwait_nonstep_watch_state>;

// The threads whose events the next wait asks for.
inline ptid wait_ptid(const infwait_state& state)
{
    return std::visit(
        [](const auto& awaited) {
            if constexpr (std::is_same_v<decltype(awaited), const infwait_normal_state&>)
                return wildcard_ptid;
            else
                return awaited.ptid;
        },
        state);
}

// The single-step breakpoints that run control has put into the program.
struct single_step_state {
    bool singlestep_breakpoints_inserted_p = false;
    ptid singlestep_ptid;                             // the thread they were inserted for
    core_addr singlestep_start_pc = 0;                // its pc then
    bool stepping_past_singlestep_breakpoint = false; // another thread has run into one of them
    ptid saved_singlestep_ptid;                       // the thread that was stepping when that happened
};

// What run control remembers of one inferior between events. A call into the program puts it aside and brings it
// back whole, except for what describes the program itself, the stop pc and the single-step breakpoints: the
// program's own saved state (saved_state.h) brings the one back with the registers, and the call's own stops lift
// the others.
struct run_control_state {
    core_addr stop_pc = 0; // of the current thread at its last event, or when it was made current
    target_event last_event{wildcard_ptid, {}};
    ptid last_reported_ptid; // the thread that the user was last told about

    infwait_state wait_state; // holds for one event

    // The thread to step once the one that reported last is past its breakpoint.
    ptid hop_return_ptid;

    single_step_state single_step;

    // About the command in progress.
    bool stop_at_next_trap = false;
    const symbol* step_start_func = nullptr;

    // About the last stop.
    bool print_frame_at_stop = false;
    bool stopped_by_signal = false;
    call_dummy_stop dummy_stop = call_dummy_stop::none;
    std::shared_ptr<regcache> finish_registers; // of a thread that ran to the end of a function
};

// The record of the inferior, made when it is first asked for.
run_control_state& run_control_of(inferior* inf);
// That of the current inferior: the one that a command resumes and whose events the waiting loops take.
run_control_state& current_run_control();
// The process that run control drives has gone over to another inferior, and its record goes with it; the one left
// behind starts afresh.
void hand_run_control_over(inferior* from, inferior* to);
// In all-stop mode an event in a thread of another inferior makes that one current, and the record of the command in
// progress, which HANDLER held while the event was handled, goes over to it: what the stop shows, and what the loop
// waits for next, come from that record.
void keep_run_control_with_current_inferior(inferior* handler, const run_control_state& state);

// One event, and what the stages of its handling have found out. A stage takes the thread, its frame and the
// direction of execution from here, not from the current thread: from turn_to_event_thread on the two are one.
struct event_control_record {
    kiv::ptid ptid{};
    wait_status_record status{};
    exec_direction direction = exec_direction::forward; // in which the program ran to the event
    thread_record* event_thread = nullptr;              // null when a process has ended
    quiet_stop stop_soon = QUIET_STOP_NONE;
    core_addr stop_pc = 0;                // of the event thread, once the stop has been located
    bool stepped_over_watchpoint = false; // the event ends the step over a watchpoint that had triggered
    bool stopped_by_watchpoint = false;
    bool at_single_step_breakpoint = false; // one of the debugger's, which ends a step though it is a trap instruction
    bool signal_unexplained = false;        // neither a breakpoint nor stepping explains it: it is the program's own

    bool is_trap() const { return event_thread->stop_signal == KIV_SIGNAL_TRAP; }
    bool reverse() const { return direction == exec_direction::reverse; }
    // The event thread's innermost frame, once that thread is the current one. The record keeps no frame: the cache
    // holds the current thread's frames only, and is flushed whenever registers are written or the thread changes,
    // which the stages themselves do (stepping over a breakpoint, switching back to a stepping thread, a condition
    // that calls a function). Each call asks the cache, which builds the frame again only after such a flush.
    frame_record* frame() const;

    thread_step_state& control() const { return event_thread->control; }

    // From here on the event counts as that thread's.
    void take_for(thread_record* thread)
    {
        ptid = thread->ptid;
        event_thread = thread;
    }
};

// The pc at which the event thread stopped, for the stages; the record keeps it for what follows the event.
inline void note_stop_pc(run_control_state& state, event_control_record& ecs, core_addr pc)
{
    ecs.stop_pc = state.stop_pc = pc;
}

// How a stage of the handling leaves the event.
enum class [[nodiscard]] verdict{
    undecided, // on to the next stage
    keep_waiting,
    stop,
};

// A stage is told the inferior's record and the event.
using event_stage = verdict (*)(run_control_state&, event_control_record&);

// The last stage must decide.
inline verdict run_stages(run_control_state& state, event_control_record& ecs,
                          std::initializer_list<event_stage> stages)
{
    verdict result = verdict::undecided;
    for (auto stage = stages.begin(); result == verdict::undecided; ++stage)
        result = (*stage)(state, ecs);
    return result;
}

// One line of "set debug infrun". A caller whose arguments cost something tests debug_run_control first.
template <typename... Args>
void trace_run(format_text<Args...> format, const Args&... args)
{
    if (debug_run_control)
        log_printf("infrun: %s\n", string_printf(format, args...));
}

inline bool executing_in_reverse()
{
    return execution_direction == exec_direction::reverse;
}

// Resuming. The thread that resume sets going is the current one.
void place_breakpoints(thread_record* thread, bool step_over);
void resume(run_control_state& state, thread_record* thread, bool step, kiv_signal signal, exec_direction direction);
verdict keep_going(run_control_state& state, event_control_record& ecs);
verdict prepare_to_wait();
verdict stop_stepping();
verdict stop_without_frame(run_control_state& state);
bool thread_is_stepping(const thread_record* thread);
// The threads that go with the thread when it is resumed.
ptid resume_scope_ptid(const run_control_state& state, ptid thread, bool step);
void switch_context(ptid thread);
core_addr thread_pc(ptid thread);

// Single-stepping by means of breakpoints. The first tells whether the target still has to do the step of the thread,
// the current one, itself.
bool software_single_step_if_needed(single_step_state& single_step, ptid thread, kivarch* arch, core_addr pc,
                                    exec_direction direction);
void lift_single_step_breakpoints(single_step_state& single_step);
void drop_single_step_breakpoints(single_step_state& single_step); // the memory that held them is gone

// Waiting and handling.
verdict take_and_handle_event(ptid filter);
verdict handle_inferior_event(run_control_state& state, event_control_record& ecs);
verdict examine_stop(run_control_state& state, event_control_record& ecs);
verdict decide_on_stop(run_control_state& state, event_control_record& ecs);
verdict decide_on_step(run_control_state& state, event_control_record& ecs);
// For an event that is no plain stop; undecided when no catchpoint wants it.
verdict consult_catchpoints(run_control_state& state, event_control_record& ecs);
// Asks the breakpoints about the event. False when a function called by a condition has put an end to the thread.
bool build_stop_chain(event_control_record& ecs);
void attach_run_control_observers();

// Stepping.
step_origin step_origin_at(frame_record* frame, const sal_record& position);
verdict end_step(event_control_record& ecs);
function_extent function_at_stop_pc(const event_control_record& ecs);
// The breakpoints that take the thread up again; the frame is one of the thread's, which is the current one. Of the
// first the frame gives only the architecture and the program space, and the thread stops at the pc in any frame.
void insert_step_resume_breakpoint_at(thread_record* thread, frame_record* frame, core_addr pc);
void insert_step_resume_breakpoint_at_caller(thread_record* thread, frame_record* frame);
void insert_hp_step_resume_breakpoint_at_frame(thread_record* thread, frame_record* frame);
void plant_longjmp_resume(thread_record* thread, frame_record* frame);
void plant_exception_resume(thread_record* thread, frame_record* frame);

// Displaced stepping. Preparing gives nothing when the thread has to wait for the scratch pad, and otherwise whether
// the target has to single-step the copy.
bool displaced_stepping_in_use(kivarch* arch);
std::optional<bool> displaced_step_prepare(ptid thread);
void trace_displaced_run(ptid thread);
void finish_displaced_step(ptid thread, kiv_signal signal);
void finish_displaced_fork(const event_control_record& ecs);
void cancel_displaced_step_requests(ptid filter);
void rename_displaced_stepping_thread(ptid old_ptid, ptid new_ptid);
void remove_displaced_stepping_state(int pid);

// Forks and execs. follow_pending_fork tells whether the program is to be resumed.
verdict handle_fork_event(run_control_state& state, event_control_record& ecs);
verdict handle_exec_event(run_control_state& state, event_control_record& ecs);
bool follow_pending_fork(run_control_state& state);
void handle_vfork_child_exec_or_exit(bool exec);

// Reports.
void report_exit(int code);
void report_signal_termination(kiv_signal signal);
void report_signal_received(const thread_record* thread, kiv_signal signal);
void report_no_history();
void report_end_of_step(const thread_record* thread); // unless more steps of a count follow for the thread
void register_stop_hook();
void register_siginfo_variable();

} // namespace kiv
