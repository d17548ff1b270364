// The list of inferiors and threads, as targets and run control change it.
#include "run/inferior.h"
#include "run/thread.h"
#include "support/debugger.h"

namespace kiv {
namespace {

using inferior_list_test = debugger_test;

TEST_F(inferior_list_test, processes_come_and_go_with_their_notices)
{
    // The fixture already has inferior 1, so these two get the numbers 2 and 3, which the lookups
    // below rely on.
    inferior* second = add_inferior(0);
    inferior* third = add_inferior(0);
    EXPECT_EQ(printed(), "[New inferior 0]\n[New inferior 0]\n"); // the notice gives the process, which is none yet
    inferior_appeared(second, 42);
    inferior_appeared(third, 43);
    add_thread_silent({42, 1, 0});
    add_thread_silent({43, 1, 0});
    add_thread_silent({43, 2, 0});

    // The notices give the process, not the inferior.
    detach_inferior(42);
    EXPECT_EQ(printed(), "[Inferior 42 detached]\n");
    // A detach ends the process but keeps the inferior: its entry stays under number 2 with
    // process 0, ready to take process 44 below, while its threads go.
    EXPECT_EQ(second->pid, 0);
    EXPECT_EQ(find_inferior_id(2), second);
    EXPECT_FALSE(in_thread_list({42, 1, 0}));

    inferior_appeared(second, 44);
    // Takes the inferior's number, not the process, and clears the process without a notice.
    exit_inferior_num_silent(2);
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(second->pid, 0);

    // Unlike an exit, this takes the entry out of the list as well, along with both threads of
    // process 43. Number 2 stays valid and is not moved up.
    delete_inferior(43);
    EXPECT_EQ(printed(), "[Inferior 43 exited]\n");
    EXPECT_EQ(find_inferior_id(3), nullptr);
    EXPECT_FALSE(valid_inferior_id(3));
    EXPECT_TRUE(valid_inferior_id(2));
    EXPECT_EQ(thread_count(), 0);

    inferior_appeared(second, 45);
    delete_inferior_silent(45);
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(find_inferior_id(2), nullptr);
    EXPECT_EQ(number_of_inferiors(), 1);

    print_inferior_events = false;
    // No inferior here has process 46, so nothing changes in the list and the flag alone is put to
    // the test.
    detach_inferior(46);
    EXPECT_EQ(printed(), "");
}

TEST_F(inferior_list_test, threads_are_found_by_number_and_state)
{
    inferior_appeared(current_inferior(), 7);
    const ptid first{7, 1, 0}, second{7, 2, 0};
    add_thread_silent(first);
    add_thread_silent(second);
    EXPECT_EQ(ptid_of_thread_number(2), second);
    EXPECT_EQ(ptid_of_thread_number(1), first);
    // A number that no thread has gives the wildcard, not an error.
    EXPECT_EQ(ptid_of_thread_number(3), wildcard_ptid);

    EXPECT_FALSE(any_running());
    set_running(second, true);
    EXPECT_TRUE(any_running());
    // A ptid made of the process alone covers all its threads, so the second stops without being
    // named.
    set_running(ptid_from_pid(7), false);
    EXPECT_FALSE(any_running());
    // Only what the user sees counts, not what the target is doing.
    set_executing(first, true);
    EXPECT_FALSE(any_running());
}

TEST_F(inferior_list_test, numbering_starts_again_with_a_new_list)
{
    add_inferior_silent(0);
    add_inferior_silent(0);
    init_inferior_list();
    EXPECT_EQ(number_of_inferiors(), 0);
    inferior* fresh = add_inferior_silent(0);
    EXPECT_EQ(fresh->number, 1);
    // The new list no longer has the inferior that was current before, so one from it has to be
    // made current.
    set_current_inferior(fresh);
    EXPECT_EQ(current_inferior(), fresh);
}

} // namespace
} // namespace kiv
