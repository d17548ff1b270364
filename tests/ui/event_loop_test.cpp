#include "ui/event_loop.h"

#include "cli/input.h"
#include "top/interpreter.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace kiv {
namespace {

TEST(event_loop, serves_signals_first_then_timers_events_and_descriptors)
{
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    std::string order;
    add_file_handler(pipe_ends[0], [&](bool) {
        order += "input ";
        delete_file_handler(pipe_ends[0]);
    });
    mark_async_event_handler(create_async_event_handler([&] { order += "event "; }));
    create_timer(0, [&] { order += "timer1 "; });
    delete_timer(create_timer(0, [&] { order += "deleted "; }));
    create_timer(0, [&] {
        order += "timer2 ";
        // Only this timer can end the wait that follows.
        create_timer(5, [&] { close(pipe_ends[1]); });
    });
    mark_async_signal_handler(create_async_signal_handler([&] { order += "signal "; }));

    start_event_loop(); // returns when nothing is watched any more
    EXPECT_EQ(order, "signal timer1 timer2 event input ");
}

// An interrupt that comes just before a question reads its answer must end the question, not wait for a key.
TEST(event_loop, a_wait_at_the_terminal_sees_a_signal_that_came_before_it)
{
    alarm(20); // a wait that sleeps through the signal ends the test
    const int keyboard = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(keyboard, 0);
    ASSERT_EQ(grantpt(keyboard), 0);
    ASSERT_EQ(unlockpt(keyboard), 0);
    std::FILE* terminal = std::fopen(ptsname(keyboard), "r");
    ASSERT_NE(terminal, nullptr);

    struct interrupted {};
    async_handler* interrupt = create_async_signal_handler([] { throw interrupted{}; });
    mark_async_signal_handler(interrupt);
    EXPECT_THROW(read_input_character(terminal), interrupted);

    ASSERT_EQ(write(keyboard, "y\n", 2), 2);
    EXPECT_EQ(read_input_character(terminal), 'y');
    EXPECT_EQ(read_input_character(terminal), '\n');
    delete_async_signal_handler(interrupt);
    std::fclose(terminal);
    close(keyboard);
    alarm(0);
}

// A signal handler runs at once when asked to, and otherwise waits for the loop; a deleted event handler that was
// marked never runs.
TEST(event_loop, handlers_run_now_or_later_and_not_at_all_once_deleted)
{
    std::string order;
    async_handler* signal = create_async_signal_handler([&] { order += "signal "; });
    call_or_mark_async_signal_handler(signal, true);
    order += "asked ";
    call_or_mark_async_signal_handler(signal, false);
    EXPECT_EQ(order, "signal asked ");

    async_handler* kept = create_async_event_handler([&] { order += "kept "; });
    async_handler* deleted = create_async_event_handler([&] { order += "deleted "; });
    mark_async_event_handler(deleted);
    mark_async_event_handler(kept);
    delete_async_event_handler(deleted);
    EXPECT_EQ(deleted, nullptr);
    while (do_one_event() && order.size() < std::string("signal asked signal kept ").size()) {
    }
    EXPECT_EQ(order, "signal asked signal kept ");
    delete_async_event_handler(kept);
    delete_async_signal_handler(signal);
}

} // namespace
} // namespace kiv
