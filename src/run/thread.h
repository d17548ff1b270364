// The threads of the programs being debugged, with the state that run control keeps for each, and the current thread.
#pragma once

#include "breakpoint/stop_chain.h"
#include "common/basic_types.h"
#include "common/continuation.h"
#include "common/ptid.h"
#include "frame/frame_id.h"
#include "run/inferior.h"
#include "target/wait_status.h"
#include "utility/function_ref.h"

#include <list>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>

namespace kiv {

struct symtab;

// As the user sees it; see also thread_record::executing.
enum thread_state { THREAD_STOPPED, THREAD_RUNNING, THREAD_EXITED };

// What a stepping command does about calls.
enum call_stepping {
    STEP_CALLS_INTO,          // "stepi"
    STEP_CALLS_OVER,          // "next"
    STEP_CALLS_OVER_NO_LINES, // "step": only functions without line information are passed over
};

// Where a step began: the frame that it is to stay in and the source line that it is to leave. The goals that "finish"
// sets lack the line (out of an inlined call) or all of it (the last instruction back to the call).
struct step_origin {
    frame_id frame{};
    frame_id stack_frame{}; // the same frame with inline frames passed over
    int line = 0;
    symtab* line_symtab = nullptr;
};

// How far a stepping command is to take a thread. Each goal but the first carries the origin that its stops are
// judged by.
struct not_stepping {};
struct one_instruction { // "stepi" and "nexti", and "step" where no line is known
    step_origin origin;
    bool gave_signal = false; // the instruction did not run, and a signal was given in its place
};

// Stepping goes on while the pc is in this half-open range.
struct step_range {
    core_addr start = 0;
    core_addr end = 0;
    step_origin origin;

    bool holds(core_addr pc) const { return start <= pc && pc < end; }
};

// The thread is on its way to where the step may end, and no range holds it back: the stages decide at its next
// stop, as they do when it has left a range.
struct stop_on_arrival {
    step_origin origin;
};

using step_goal = std::variant<not_stepping, one_instruction, step_range, stop_on_arrival>;

// What the command in progress wants of a thread. A call from an expression puts it aside.
struct thread_step_state {
    breakpoint_handle step_resume_breakpoint{};
    breakpoint_handle exception_resume_breakpoint{};

    step_goal goal = not_stepping{};

    bool trap_expected = false;  // the thread is being stepped over a breakpoint
    bool runs_to_finish = false; // its stop must save the registers
    bool in_inferior_call = false;
    call_stepping call_stepping_mode = STEP_CALLS_INTO;
    bool step_finished = false; // the last stop ended a step
    // The step has given the program a signal that it met on its way, and passes over the handler: a signal that the
    // program stopped for, given as the step begins, is stepped into instead.
    bool passes_over_handler = false;
    bpstat_chain stop_chain{}; // the breakpoints that explain the last stop

    bool is_stepping() const { return !std::holds_alternative<not_stepping>(goal); }
    bool steps_one_instruction() const { return std::holds_alternative<one_instruction>(goal); }
    bool in_step_range(core_addr pc) const
    {
        const step_range* range = std::get_if<step_range>(&goal);
        return range && range->holds(pc);
    }
    // That of the step in progress; a thread that is not stepping has come from no frame and no line.
    const step_origin& origin() const
    {
        static const step_origin nowhere{};
        return std::visit(
            [](const auto& reach) -> const step_origin& {
                if constexpr (std::is_same_v<decltype(reach), const not_stepping&>)
                    return nowhere;
                else
                    return reach.origin;
            },
            goal);
    }
};

// What a target wants to remember about a thread.
struct thread_private_data {
    virtual ~thread_private_data() = default;
};

struct thread_record {
    kiv::ptid ptid{};
    int number = 0;
    std::string name;       // given by the user
    bool executing = false; // the target is really running it
    thread_state state = THREAD_STOPPED;
    int refcount = 0; // holders that need the record to stay listed
    thread_step_state control;
    kiv_signal stop_signal = KIV_SIGNAL_0; // of the last stop; delivered at the next resume

    core_addr previous_stop_pc = 0;
    bool must_step_over_breakpoint = false;
    bool step_after_resume_point = false; // a breakpoint is still to be stepped over at the step-resume breakpoint
    continuation_list continuations;
    continuation_list intermediate_continuations;
    bool more_steps_pending = false;
    wait_status_record pending_follow; // a caught fork, to be followed at the next resume
    bool stop_requested = false;
    frame_id command_start_frame{};
    std::unique_ptr<thread_private_data> private_data;

    // The stop is one between the steps of a command such as "step 3".
    bool between_steps() const { return more_steps_pending && control.step_finished; }
};

// Newest first.
extern std::list<thread_record>& thread_list;

// The thread that commands act on; null_ptid when there is none.
extern ptid inferior_ptid;

// The setting "print thread-events".
extern bool print_thread_events;

thread_record* add_thread_silent(ptid thread);
thread_record* add_thread(ptid thread);
thread_record* add_thread_with_private_data(ptid thread, std::unique_ptr<thread_private_data> data);

// The current thread, and one that is held, stays listed as THREAD_EXITED.
void delete_thread(ptid thread);
void delete_thread_silent(ptid thread);

// Forgets every thread without notice; numbering starts again.
void init_thread_list();
void prune_threads();
void update_thread_list();
void thread_change_ptid(ptid old_ptid, ptid new_ptid);

thread_record* find_thread_ptid(ptid thread);
thread_record* find_thread_id(longest number);
thread_record* inferior_thread(); // must exist
bool in_thread_list(ptid thread);
bool valid_thread_id(int number);
int thread_number_of_ptid(ptid thread);             // 0 when there is none
ptid ptid_of_thread_number(int number);             // wildcard_ptid when there is none
thread_record* first_thread_of_process(int pid);    // -1 for any process
thread_record* any_thread_of_process(int pid);      // exited ones too
thread_record* any_live_thread_of_process(int pid); // preferably one that is not executing
int thread_count();
bool any_running(); // some thread is THREAD_RUNNING
bool thread_alive(const thread_record* thread);

// Gives the first thread for which the callback, which may delete it, answers true.
thread_record* iterate_over_threads(function_ref<bool(thread_record*)> callback);

// A filter is wildcard_ptid, a whole process or one thread.
bool ptid_match(ptid thread, ptid filter);
void set_running(ptid filter, bool running);
void set_executing(ptid filter, bool executing);
void set_stop_requested(ptid filter, bool requested);
// Makes the state that the user sees follow the real one.
void finish_thread_state(ptid filter);

// The thread must exist.
bool is_stopped(ptid thread);
bool is_running(ptid thread);
bool is_exited(ptid thread);
bool is_executing(ptid thread);

void delete_step_resume_breakpoint(thread_record* thread);
void delete_exception_resume_breakpoint(thread_record* thread);

// Also makes the thread's inferior and program space current.
void switch_to_thread(ptid thread);

// Puts back the current thread, its selected frame and the current inferior.
class scoped_restore_current_thread {
public:
    scoped_restore_current_thread();
    scoped_restore_current_thread(const scoped_restore_current_thread&) = delete;
    scoped_restore_current_thread& operator=(const scoped_restore_current_thread&) = delete;
    ~scoped_restore_current_thread();

private:
    void restore() const;

    ptid saved_ptid;
    int thread_number = 0;
    int inferior_number;
    bool was_removable;
    bool was_stopped = false;
    frame_id selected_frame_id{};
    int selected_frame_level = -1;
};

// Puts back the thread, then the inferior, then the program space.
class scoped_restore_current_space_and_thread {
    scoped_restore_current_program_space pspace;
    scoped_restore_current_inferior inf;
    scoped_restore_current_thread thread;
};

} // namespace kiv
