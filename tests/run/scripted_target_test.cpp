// What the native target cannot do (threads, signals, forks, running in the background or backwards), tried on a
// target that reports the events of a script and notes how it is resumed.
#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "breakpoint/internal.h"
#include "breakpoint/target_info.h"
#include "common/options.h"
#include "frame/inline_frames.h"
#include "run/control_state.h"
#include "run/displaced_stepping.h"
#include "run/run_control.h"
#include "run/thread.h"
#include "support/debugger.h"
#include "symtab/location.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>

namespace kiv {
namespace {

// Runs the debugger's run control against a target whose events are written out in advance. A test
// hands a command and a queue of events to `play`; each wait takes one event from the queue and
// moves that thread's pc, and each resume adds a word to a log. The tests then compare the printed
// text and the log with what they expect. Script, pcs, written memory and inserted breakpoints are
// globals that no test resets, so the cases rely on each having a process of its own.
constexpr ptid first{10, 1, 0};
constexpr ptid second{10, 2, 0};
constexpr ptid child{20, 1, 0};
constexpr core_addr stack_address = 0x70000000;

struct scripted_event {
    ptid thread;
    core_addr pc;
    wait_status_record status{.kind = TARGET_WAITKIND_STOPPED, .signal = KIV_SIGNAL_TRAP};
};

std::deque<scripted_event> script;
std::map<int, core_addr> pcs; // by pid and lwp
std::map<core_addr, byte> written;
std::multiset<core_addr> breakpoints;
std::string resumes;
bool asynchronous = false;

core_addr& pc_of(ptid thread)
{
    // The key is the sum, so 10.1, 10.2 and 20.1 give 11, 12 and 21. A new thread needs a sum of
    // its own, or it would share a pc. A thread not seen before starts at 0.
    return pcs[thread.pid + thread.lwp];
}

// "step 2" is a step of the second thread alone; a "!" says that no breakpoint was in.
void resume(target_vector*, ptid scope, bool step, kiv_signal signal)
{
    // A step of thread 2 alone with SIGALRM and no breakpoint in is logged as "step 2 SIGALRM!;".
    // The wildcard scope adds no number, so a bare "run;" resumed every thread.
    resumes += step ? "step" : "run";
    if (scope != wildcard_ptid)
        string_appendf(resumes, " %d", scope.lwp);
    if (signal != KIV_SIGNAL_0)
        string_appendf(resumes, " %s", kiv_signal_to_name(signal));
    resumes += breakpoints.empty() ? "!;" : ";";
}

ptid wait(target_vector*, ptid, wait_status_record& status, int)
{
    // Run control that waits once more than the test foresaw gets an error instead of hanging;
    // `command` turns its message into output, where the comparison fails.
    if (script.empty())
        throw_formatted_error("the script is over");
    // This must be a copy, since `pop_front` destroys the element that `front` refers to.
    const scripted_event event = script.front();
    script.pop_front();
    pc_of(event.thread) = event.pc;
    status = event.status;
    return event.thread;
}

// Every register but the pc points into the stack.
void fetch_registers(target_vector*, regcache* cache, int regno)
{
    const bool is_pc = regno == kivarch_pc_regnum(target_kivarch);
    register_buffer bytes{};
    store_u32(bytes.data(), byte_order::big, is_pc ? pc_of(cache->thread) : stack_address);
    regcache_raw_supply(cache, regno, bytes);
}

void store_registers(target_vector*, regcache* cache, int regno)
{
    // Only the pc is kept. A write to another register is dropped, and the next fetch supplies the
    // stack address again.
    if (regno == kivarch_pc_regnum(target_kivarch))
        pc_of(cache->thread) = regcache_read_pc(cache);
}

// A byte at a time: what was written, else the executable's, else zero.
longest transfer(target_vector* target, const transfer_request& request)
{
    if (request.object != TARGET_OBJECT_MEMORY)
        return -1;
    // Writes go to an overlay that hides the executable's bytes, so an instruction copied to
    // another address can be read back. One byte is handled whatever length was asked for, and the
    // caller must come again for the rest.
    if (request.is_write())
        written[request.offset] = request.write_buffer[0];
    else if (written.contains(request.offset))
        request.read_buffer[0] = written[request.offset];
    else if (!target->beneath || target->beneath->to_xfer_partial(target->beneath, request.first(1)) <= 0)
        request.read_buffer[0] = 0;
    return 1;
}

int follow_fork(target_vector*, bool follow_child)
{
    if (follow_child) {
        // The new inferior shares the current program space, so the program's symbols hold for the
        // child too. Its thread must be listed because later events name it. Staying with the
        // parent needs no work here.
        inferior* inf = add_inferior_silent(child.pid);
        inf->pspace = current_program_space;
        inf->aspace = current_program_space->aspace;
        add_thread_silent(child);
    }
    return 0;
}

// Not const, because a test takes the reverse ability away. The callbacks for direction and
// background running read their variables at each call, so a test can change these after the push.
// `to_async` registers no event source, which is why `play` has to call the event handler itself.
target_vector scripted = {
    .to_shortname = "scripted",
    .to_longname = "Scripted",
    .to_doc = "",
    .to_resume = resume,
    .to_wait = wait,
    .to_fetch_registers = fetch_registers,
    .to_store_registers = store_registers,
    .to_prepare_to_store = [](regcache*) {},
    .to_insert_breakpoint =
        [](kivarch*, bp_target_info* placement) {
            breakpoints.insert(placement->placed_address);
            return 0;
        },
    .to_remove_breakpoint =
        [](kivarch*, bp_target_info* placement) {
            breakpoints.erase(placement->placed_address);
            return 0;
        },
    .to_insert_fork_catchpoint = [](int) { return 0; },
    .to_remove_fork_catchpoint = [](int) { return 0; },
    .to_follow_fork = follow_fork,
    .to_thread_alive = [](target_vector*, ptid) { return true; },
    .to_pid_to_str = [](target_vector*, ptid thread) { return string_printf("T%d.%d", thread.pid, thread.lwp); },
    .to_stratum = process_stratum,
    .to_has_all_memory = default_child_has_all_memory,
    .to_has_memory = default_child_has_memory,
    .to_has_stack = default_child_has_stack,
    .to_has_registers = default_child_has_registers,
    .to_has_execution = default_child_has_execution,
    .to_thread_control_flags = can_lock_scheduler,
    .to_can_async_p = [] { return asynchronous; },
    .to_async = [](void (*)(inferior_event)) {},
    .to_xfer_partial = transfer,
    .to_can_execute_reverse = [] { return true; },
    .to_execution_direction = [] { return execution_direction; },
    .to_magic = target_magic,
};

core_addr line_start(int number)
{
    return find_line_pc(decode_line_with_current_source("main", 0).at(0).symtab, number).value();
}

wait_status_record signalled(kiv_signal signal)
{
    return {.kind = TARGET_WAITKIND_STOPPED, .signal = signal};
}

// The predicate form prints both strings when it fails, which a plain check of `find` would not.
#define EXPECT_CONTAINS(text, part)                                                                                    \
    EXPECT_PRED2([](const std::string& a, const std::string& b) { return a.find(b) != a.npos; }, text, part)

class scripted_target : public debugger_test {
protected:
    void SetUp() override
    {
        debugger_test::SetUp();
        // The order matters: `line_start` needs the symbols of this file, and both pcs must be set
        // before a thread is selected and its registers are read.
        command("file " KIV_TEST_PROGRAMS "/stepping.clang-O0");
        push_target(&scripted);
        inferior_appeared(current_inferior(), first.pid);
        pc_of(first) = pc_of(second) = line_start(50);
        add_thread_silent(first);
        add_thread_silent(second);
        switch_to_thread(first);
    }

    std::string play(std::string_view line, std::deque<scripted_event> events)
    {
        script = std::move(events);
        // The log is cleared here, so after a call it holds only the resumes of that call.
        resumes.clear();
        std::string output = command(line);
        // In the background the command returns before its events are handled, so they are
        // delivered here one by one. In the foreground the command does its own waiting and this
        // loop is not entered.
        while (asynchronous && !script.empty())
            inferior_event_handler(inferior_event::ready);
        // An event left over means that run control stopped sooner than the test expects.
        EXPECT_TRUE(script.empty());
        return output + printed();
    }
};

TEST_F(scripted_target, thread_hops_over_the_breakpoint_of_another)
{
    command("break 52 thread 1");
    const core_addr there = line_start(52);
    EXPECT_CONTAINS(play("continue", {{second, there}, {second, there + 4}, {first, there}}), "\nBreakpoint 1, main");
    // The second thread hits a breakpoint meant for thread 1, so it alone is stepped from `there`
    // to `there + 4` with the breakpoints out. Then all run again, and the first thread's hit is
    // reported.
    EXPECT_EQ(resumes, "run;step 2!;run;");
}

TEST_F(scripted_target, last_reporter_leaves_its_breakpoint_before_another_thread_steps)
{
    command("break 52");
    EXPECT_CONTAINS(play("continue", {{second, line_start(52)}}), "[Switching to T10.2]\n");
    command("thread 1");
    EXPECT_EQ(play("next", {{second, line_start(52) + 4}, {first, line_start(51)}}), "51\t    total += depth(3);\n");
    // Thread 2 still stands on its breakpoint, so it is moved off alone before the `next` of
    // thread 1 lets all threads go.
    EXPECT_EQ(resumes, "step 2!;step;");

    command("set scheduler-locking step");
    play("stepi", {{first, line_start(51) + 4}});
    // Thread 2 is already past its breakpoint, so no step over it comes first, and the lock keeps
    // the resume to thread 1.
    EXPECT_EQ(resumes, "step 1;");
}

TEST_F(scripted_target, step_goes_on_after_a_quiet_signal_in_another_thread)
{
    const core_addr start = line_start(50);
    EXPECT_EQ(play("next", {{second, start, signalled(KIV_SIGNAL_CHLD)}, {first, line_start(51)}}),
              "51\t    total += depth(3);\n");
}

TEST_F(scripted_target, step_ends_in_code_that_is_its_own_caller)
{
    // Every register of this target points into the stack, the return address too; so does the saved one.
    for (const core_addr word : {stack_address, stack_address + 4})
        command(string_printf("set {int} 0x%x = 0x%x", word, stack_address));
    EXPECT_CONTAINS(play("step", {{first, stack_address}}), "0x70000000 in ?? ()");
    // A single resume shows that no run to the return address followed: that address is the very
    // place where the step arrived.
    EXPECT_EQ(resumes, "step;");
    // Five frames are asked for, but the second has the same pc and stack as the first, so
    // unwinding ends there.
    EXPECT_EQ(command("backtrace full 5"),
              "#0  0x70000000 in ?? ()\nNo symbol table info available.\n"
              "#1  0x70000000 in ?? ()\nNo symbol table info available.\n"
              "Backtrace stopped: previous frame identical to this frame (corrupt stack?)\n");
}

// A signal that a step meets is given with a step, which ends where its handler begins; the step goes on from there.
TEST_F(scripted_target, signal_in_the_middle_of_a_step_is_given_with_a_step)
{
    const core_addr middle = line_start(50) + 4;
    EXPECT_EQ(play("next", {{first, middle, signalled(KIV_SIGNAL_ALRM)}, {first, middle}, {first, line_start(51)}}),
              "51\t    total += depth(3);\n");
    EXPECT_EQ(resumes, "step;step SIGALRM;step;");
}

// The step over the breakpoint gives the signal with the breakpoints out, and the handler runs with them back in.
TEST_F(scripted_target, signal_in_the_step_over_a_breakpoint_is_given_before_the_breakpoints_go_back)
{
    command("break 50");
    const core_addr here = line_start(50);
    const core_addr handler = line_start(52);
    EXPECT_CONTAINS(play("continue", {{first, here, signalled(KIV_SIGNAL_ALRM)},
                                      {first, handler},
                                      {first, here + 8, signalled(KIV_SIGNAL_USR1)}}),
                    "\nProgram received signal SIGUSR1, User defined signal 1.\n");
    EXPECT_EQ(resumes, "step 1!;step 1 SIGALRM!;run;");
    play("continue", {{first, here}});
    // The signal that stopped the program is passed on by the next `continue`. The pc is at `here
    // + 8`, off the breakpoint, so no step over it is needed.
    EXPECT_EQ(resumes, "run SIGUSR1;");
}

TEST_F(scripted_target, next_over_a_fork_ends_in_the_child)
{
    command("set follow-fork-mode child");
    const wait_status_record fork{.kind = TARGET_WAITKIND_FORKED, .related_ptid = child};
    // The child's pc is set beforehand, since its thread is created in the middle of the command
    // and its registers may be read at once.
    pc_of(child) = line_start(50) + 4;
    EXPECT_EQ(play("next", {{first, pc_of(child), fork}, {child, line_start(51)}}),
              "[Switching to T20.1]\n51\t    total += depth(3);\n");
    // The step moves to the child; the parent must not be left with a step half done.
    EXPECT_FALSE(find_thread_ptid(first)->control.is_stepping());
}

TEST_F(scripted_target, caught_fork_is_followed_at_the_next_resume)
{
    command("set follow-fork-mode child");
    command("catch fork");
    pc_of(child) = line_start(51);
    EXPECT_CONTAINS(play("continue", {{first, pc_of(child), {.kind = TARGET_WAITKIND_FORKED, .related_ptid = child}}}),
                    "(forked process 20)");
    command("thread 2");
    // The empty script proves that nothing was resumed, as a wait would have thrown. The fork is
    // still followed, so the child becomes current.
    EXPECT_CONTAINS(play("continue", {}), "Not resuming: switched threads before following fork child.");
    EXPECT_EQ(inferior_ptid, child);
}

TEST_F(scripted_target, exec_moves_the_live_thread_to_a_new_inferior)
{
    command("set follow-exec-mode new");
    const std::string path = KIV_TEST_PROGRAMS "/called.clang-O0";
    // Both pcs are worked out from the old program's symbols, because the arguments are evaluated
    // before `play` runs the command.
    EXPECT_CONTAINS(play("continue", {{first, line_start(50), {.kind = TARGET_WAITKIND_EXECD, .execd_pathname = path}},
                                      {first, line_start(50), signalled(KIV_SIGNAL_INT)}}),
                    "T10.1 is executing new program: " + path + "\n");
    EXPECT_TRUE(is_stopped(first));
    EXPECT_EQ(current_inferior()->number, 2);
    EXPECT_EQ(pid_of_inferior_number(1), 0);
    EXPECT_EQ(command("whatis watched"), "type = int\n");
}

TEST_F(scripted_target, counted_steps_in_the_background)
{
    asynchronous = exec_done_display = true;
    EXPECT_EQ(play("next 2 &", {{first, line_start(51)}, {first, 0, {.kind = TARGET_WAITKIND_IGNORE}}}), "");
    EXPECT_EQ(command("next"), "Cannot execute this command while the selected thread is running.");
    EXPECT_EQ(play("", {{first, line_start(52)}}), "52\t    total += strlen(\"four\");\ncompleted.\n");
    EXPECT_FALSE(inferior_thread()->more_steps_pending);
}

TEST_F(scripted_target, threads_take_turns_at_the_scratch_pad)
{
    asynchronous = non_stop = true;
    command("break 51");
    const core_addr there = line_start(51);
    play("continue -a &", {{first, there}, {second, there}});
    play("continue -a &", {});
    // Both threads must leave the breakpoint, but one scratch pad serves them in turn. The log has
    // no "!", because a copy of the instruction is stepped elsewhere while the breakpoints stay
    // in. The first thread counts as running while it waits.
    EXPECT_EQ(resumes, "step 2;");
    EXPECT_TRUE(is_running(first) && !is_executing(first));
    const core_addr scratch_pad = pc_of(second);
    displaced_step_closure* closure = displaced_step_closure_at(scratch_pad);
    EXPECT_NE(closure, nullptr);
    EXPECT_EQ(displaced_step_closure_at(there), nullptr);

    play("", {{second, pc_of(second) + 4}});
    EXPECT_EQ(resumes, "step 1;run 2;");
    // The step ended at the pad plus 4, and the fix-up turns that into the original address plus
    // 4. The freed pad goes to the first thread before the second runs on.
    EXPECT_EQ(pc_of(second), there + 4);
    EXPECT_EQ(pc_of(first), scratch_pad);
    EXPECT_NE(displaced_step_closure_at(scratch_pad), nullptr);

    // A signal comes before the copy is executed.
    play("", {{first, pc_of(first), signalled(KIV_SIGNAL_USR1)}});
    // The pc is still at the start of the pad, so it goes back to the original instruction, not
    // past it.
    EXPECT_EQ(pc_of(first), there);
    EXPECT_TRUE(is_stopped(first) && is_running(second));
    EXPECT_EQ(displaced_step_closure_at(scratch_pad), nullptr);
}

TEST_F(scripted_target, reverse_step_ends_at_the_start_of_the_line)
{
    command("set exec-direction reverse");
    pc_of(first) = line_start(52);
    registers_changed();
    EXPECT_EQ(play("next", {{first, line_start(52) - 4}, {first, line_start(51) + 4}, {first, line_start(51)}}),
              "51\t    total += depth(3);\n");
    EXPECT_CONTAINS(play("continue", {{first, line_start(49), {.kind = TARGET_WAITKIND_NO_HISTORY}}}),
                    "\nNo more reverse-execution history.\n");

    // The direction must not outlive the target that could take it.
    scripted.to_can_execute_reverse = nullptr;
    EXPECT_EQ(command("set exec-direction forward"), "Target does not support this operation.");
    EXPECT_EQ(command("show exec-direction"), "Forward.\n");
}

// Backwards "finish" runs to the function's first line, and one instruction more takes it to the call.
TEST_F(scripted_target, reverse_finish_runs_back_to_the_call)
{
    command("set exec-direction reverse");
    pc_of(first) = line_start(27);
    registers_changed();
    const core_addr call = line_start(51) + 4;
    EXPECT_EQ(play("finish", {{first, line_start(23)}, {first, call}}),
              string_printf("0x%x in main (argc=0, argv=0x0) at stepping.c:51\n51\t    total += depth(3);\n", call));
    EXPECT_EQ(resumes, "run;step!;");
}

// Run control hands these the event's thread, which need not be the current one.
TEST_F(scripted_target, what_run_control_does_for_a_thread_is_done_for_that_thread)
{
    thread_record* other = find_thread_ptid(second);
    pc_of(second) = line_start(32); // where the inlined bump begins
    registers_changed();
    skip_inline_frames(second);
    EXPECT_EQ(inline_skipped_frames(second), 1);
    EXPECT_EQ(inline_skipped_frames(first), 0);

    breakpoint* resumption = set_momentary_breakpoint(
        target_kivarch, {.pspace = current_program_space, .pc = line_start(52)}, null_frame_id, bp_until, second);
    EXPECT_EQ(resumption->thread, other->number);
    delete_breakpoint(resumption);

    // Drops what was printed so far, so that the comparison below sees the report alone.
    printed();
    report_signal_received(other, KIV_SIGNAL_0);
    EXPECT_EQ(printed(), "\n[T10.2] #2 stopped.\n");
    EXPECT_EQ(inferior_ptid, first);
}

TEST_F(scripted_target, current_thread_stays_listed_after_its_exit)
{
    delete_thread(first);
    EXPECT_CONTAINS(command("info threads"), "\nThe current thread <Thread ID 1> has terminated.");
    EXPECT_EQ(command("next"), "Cannot execute this command without a live selected thread.");
    // Selecting another thread lets go of the exited one, which had stayed listed only while it
    // was current.
    command("thread 2");
    EXPECT_FALSE(in_thread_list(first));
    // Adding a ptid that is already listed replaces its record: the number is a new one, but the
    // count stays at 1.
    EXPECT_EQ(add_thread_silent(second)->number, 3);
    EXPECT_EQ(thread_count(), 1);
}

} // namespace
} // namespace kiv
