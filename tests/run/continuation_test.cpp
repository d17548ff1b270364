// The continuations of threads and inferiors: the order they run in, and what becomes of them when their owner goes.
#include "common/continuation.h"
#include "run/inferior.h"
#include "run/thread.h"
#include "support/debugger.h"

#include <functional>
#include <memory>
#include <string>

namespace kiv {
namespace {

using continuation_test = debugger_test;

// Records each run in `log`; the token is released when the continuation is, whether it ran or not.
continuation logging(std::string& log, std::string name, const std::shared_ptr<int>& token = nullptr)
{
    // The log is held by reference, so the string must outlive the continuation, while the token
    // is copied into the closure and its use count thus tells how many continuations still exist.
    // A name followed by "!" is a run that was told of a failure.
    return [&log, name = std::move(name), token](bool failed) { log += name + (failed ? "! " : " "); };
}

TEST_F(continuation_test, an_inferiors_continuations_go_with_its_process_or_itself)
{
    struct way {
        const char* name;
        std::function<void(inferior*)> end;
    };
    // Each way takes the inferior but may find it by process, by number or by pointer. The last
    // one only drops the continuations and leaves the process alone.
    const way ways[] = {
        {"exit", [](inferior* inf) { exit_inferior(inf->pid); }},
        {"exit silently", [](inferior* inf) { exit_inferior_silent(inf->pid); }},
        {"exit by number", [](inferior* inf) { exit_inferior_num_silent(inf->number); }},
        {"detach", [](inferior* inf) { detach_inferior(inf->pid); }},
        {"discard all", [](inferior*) { discard_all_inferiors(); }},
        {"remove", [](inferior* inf) { delete_inferior_common(inf, true); }},
        {"discard", [](inferior* inf) { discard_inferior_continuations(inf); }},
    };
    inferior* const first = current_inferior();
    int pid = 100;
    for (const way& each : ways) {
        SCOPED_TRACE(each.name);
        inferior* inf = add_inferior_silent(++pid);
        add_inferior_silent(++pid); // a neighbour keeps its own
        // A new inferior goes to the front of the list, so the front is the one just added.
        inferior* neighbour = &inferior_list.front();
        std::string log;
        const auto token = std::make_shared<int>();
        set_current_inferior(neighbour);
        add_inferior_continuation(logging(log, "neighbour"));
        set_current_inferior(inf);
        add_inferior_continuation(logging(log, "attached", token));
        add_inferior_continuation(logging(log, "later", token));
        // Neither of the two is current when the end comes, so a way that worked on the current
        // inferior instead of its argument would leave the token held.
        set_current_inferior(first);

        // Read beforehand because "remove" frees the inferior. Afterwards the number tells whether
        // the pointer may still be used.
        const int number = inf->number;
        each.end(inf);
        // The two continuations bring the count to 3, and it is back at 1 only when both closures
        // are destroyed.
        EXPECT_EQ(token.use_count(), 1) << "what the continuations held is released";
        EXPECT_EQ(log, "");
        if (find_inferior_id(number)) {
            set_current_inferior(inf);
            run_inferior_continuations(false);
            EXPECT_EQ(log, "") << "nothing is left to run at a later stop";
        }
        set_current_inferior(neighbour);
        run_inferior_continuations(false);
        // Discarding all inferiors reaches the neighbour too, but leaves it in the list, so it can
        // still be made current. The conversion to std::string makes this a comparison of text,
        // not of pointers.
        EXPECT_EQ(log, each.name == std::string("discard all") ? "" : "neighbour ");
        set_current_inferior(first);
        // Takes the notices of this way, so that they don't pile up for the next one.
        printed();
    }
}

TEST_F(continuation_test, they_run_newest_first_and_what_they_add_waits)
{
    std::string log;
    add_inferior_continuation(logging(log, "older"));
    add_inferior_continuation([&](bool failed) {
        log += "newer ";
        // Added in the middle of a run, this one must not join it: the first run gives "newer
        // older! ", and only the second, which reports no failure, gives "added " without the
        // mark.
        add_inferior_continuation(logging(log, "added"));
        EXPECT_TRUE(failed);
    });
    run_inferior_continuations(true);
    EXPECT_EQ(log, "newer older! ");
    run_inferior_continuations(false);
    EXPECT_EQ(log, "newer older! added ");
}

TEST_F(continuation_test, a_threads_run_with_it_current_and_give_the_current_thread_back)
{
    inferior_appeared(current_inferior(), 7);
    thread_record* first = add_thread_silent({7, 1, 0});
    thread_record* second = add_thread_silent({7, 2, 0});
    set_executing(ptid_from_pid(7), true); // so that no registers are read at a switch
    switch_to_thread(first->ptid);

    std::string log;
    add_continuation(second, [&](bool) {
        log += inferior_ptid == second->ptid ? "in second " : "elsewhere ";
        throw_formatted_error("failed");
    });
    // The error passes through to the caller, yet the switch to the second thread is undone on the
    // way out, and the continuation that threw does not stay behind to run again.
    EXPECT_THROW(run_continuations_thread(second, false), error_exception);
    EXPECT_EQ(log, "in second ");
    EXPECT_EQ(inferior_ptid, first->ptid);
    EXPECT_TRUE(second->continuations.empty());
}

} // namespace
} // namespace kiv
