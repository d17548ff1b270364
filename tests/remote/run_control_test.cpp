// How the program runs and stops behind the stub of stub.h, and how its threads are learnt.
#include "remote/stub_session.h"

#include "remote/protocol.h"
#include "remote/stop_reply.h"
#include "run/run_control.h"
#include "run/thread.h"
#include "ui/event_loop.h"

namespace kiv {
namespace {

// A stub that names its thread in every stop but has no answer to whether a thread lives: the thread stays the one
// first seen, however often it stops or the list is asked for. One that the stub says is gone is dropped.
TEST_F(remote_connection, threads_stay_unless_the_stub_says_they_are_gone)
{
    std::string listed = "m1,2";
    stub.answer = [&](const std::string& body) -> std::optional<std::optional<std::string>> {
        if (body == "?")
            return "T05thread:1;";
        if (body == "qfThreadInfo")
            return listed;
        if (body == "qsThreadInfo")
            return "l";
        if (body == "qC")
            return "QC1";
        if (body == "T2" && listed == "m1")
            return "E01";
        return std::nullopt;
    };
    connect();
    EXPECT_EQ(command("info threads"), "[New Thread 2]\n"
                                       "  Id   Target Id         Frame \n"
                                       "  2    Thread 2          0x00000000 in ?? ()\n"
                                       "* 1    Thread 1          0x00000000 in ?? ()\n");
    stub.stops = {"T05thread:1;"};
    stub.received.clear();
    EXPECT_EQ(command("stepi"), "0x00000000 in ?? ()\n");
    EXPECT_EQ(sent({"T"}), std::vector<std::string>{}); // a stop in a listed thread asks nothing about it
    listed = "m1";
    EXPECT_EQ(command("info threads"), "  Id   Target Id         Frame \n"
                                       "* 1    Thread 1          0x00000000 in ?? ()\n");
    EXPECT_EQ(thread_count(), 1);
}

class non_stop_connection : public remote_connection {
protected:
    // A connection in non-stop mode to a stub whose one thread has stopped, with that stop taken.
    void connect_non_stop()
    {
        command("set non-stop on");
        answer_by_prefix({
            {"qSupported", "QNonStop+"},
            {"QNonStop:1", "OK"},
            {"qfThreadInfo", "m1"},
            {"qsThreadInfo", "l"},
            {"?", "T05thread:1;"},
            {"vStopped", "OK"},
            {"qC", "QC1"},
            {"vCont?", "vCont;c;C;s;S;t"},
            {"vCont;", "OK"},
        });
        connect();
        ASSERT_TRUE(remote_state.desc);
        inferior_event_handler(inferior_event::ready); // the stop that the connection found
        EXPECT_EQ(printed(), "\n[Thread 1] #1 stopped.\n0x00000000 in ?? ()\n");
    }
};

// In non-stop mode a stop comes as a notification, whether it is already waiting when the wait begins or comes while
// the wait listens: either is taken at once, with no request repeated and no packet refused.
TEST_F(non_stop_connection, non_stop_wait_takes_the_stop_notification)
{
    connect_non_stop();
    // The notification comes after so many reads have found nothing since the resume.
    int quiet_reads = 0, silences = 0;
    stub.on_silence = [&] {
        if (silences++ != quiet_reads)
            return serial_timeout;
        stub.input = frame("Stop:T05thread:1;", '%');
        stub.read_at = 1;
        return int('%');
    };
    stub.answer = [&silences, table = stub.answer](const std::string& body) {
        if (body.starts_with("vCont;c"))
            silences = 0;
        return table(body);
    };
    for (const int late : {0, 3}) {
        quiet_reads = late;
        stub.received.clear();
        stub.naks = 0;
        const std::string printed = command("continue");
        EXPECT_EQ(printed.find("Watchdog"), std::string::npos) << printed;
        EXPECT_CONTAINS(printed, "Program received signal SIGTRAP") << late;
        EXPECT_EQ(stub.naks, 0) << late;
        EXPECT_EQ(sent({"vCont;", "vStopped"}), (std::vector<std::string>{"vCont;c:1", "vStopped"})) << late;
    }
}

// Passes of the loop until a timer that is due at once has run, so that the loop never waits.
void run_loop_until_a_timer_fires()
{
    bool fired = false;
    create_timer(0, [&] { fired = true; });
    while (!fired)
        do_one_event();
}

// A notification that arrives between waits, in the middle of any exchange, is acknowledged by the loop at its next
// turn, and its stop waits in the queue; a second one before that turn is the stub repeating itself.
TEST_F(non_stop_connection, a_notification_between_waits_is_drained_by_the_loop)
{
    connect_non_stop();
    stub.received.clear();
    dispatch_notification("Stop:T05thread:1;");
    dispatch_notification("Stop:T05thread:1;");
    EXPECT_EQ(sent({"vStopped"}), std::vector<std::string>{});
    run_loop_until_a_timer_fires();
    run_loop_until_a_timer_fires();
    EXPECT_EQ(sent({"vStopped"}), std::vector<std::string>{"vStopped"});
    const std::optional<stop_reply> queued = take_queued_stop_reply(wildcard_ptid);
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->status.kind, TARGET_WAITKIND_STOPPED);
    EXPECT_FALSE(take_queued_stop_reply(wildcard_ptid));
}

} // namespace
} // namespace kiv
