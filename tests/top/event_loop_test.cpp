#include "top/event_loop.h"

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

} // namespace
} // namespace kiv
