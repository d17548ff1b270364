// How the program runs and stops behind the stub of stub.h, and how its threads are learnt.
#include "remote/stub_session.h"

#include "remote/protocol.h"
#include "arch/kivarch.h"
#include "remote/stop_reply.h"
#include "run/inferior.h"
#include "run/run_control.h"
#include "run/thread.h"
#include "ui/event_loop.h"

#include <functional>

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

// An extended connection to a stub of several processes; a process appears when the thread list names one of its
// threads.
class process_found_by_the_stub : public remote_connection {
protected:
    using answers = std::function<std::optional<std::optional<std::string>>(const std::string&)>;

    // What the connection printed.
    std::string connect_extended(std::string features, answers more)
    {
        stub.answer = [this, features, more](const std::string& body) -> std::optional<std::optional<std::string>> {
            if (auto reply = more(body))
                return reply;
            if (body.starts_with("qSupported"))
                return features;
            if (body == "qfThreadInfo")
                return listed;
            if (body == "qsThreadInfo")
                return "l";
            if (body.starts_with("qAttached"))
                return "1";
            return std::nullopt;
        };
        command("file " KIV_TEST_PROGRAMS "/stepping.clang-O0");
        const std::string printed = command("target extended-remote stub:1");
        EXPECT_TRUE(remote_state.desc);
        set_register_word(kivarch_pc_regnum(target_kivarch), address_of("main"));
        stub.received.clear();
        return printed;
    }

    // What the connection printed, to a stub whose process 1 has stopped.
    std::string connect_to_stopped_first_process()
    {
        return connect_extended("multiprocess+",
                                [](const std::string& body) -> std::optional<std::optional<std::string>> {
                                    if (body == "?")
                                        return "T05thread:p1.1;";
                                    if (body == "qC")
                                        return "QCp1.1";
                                    return std::nullopt;
                                });
    }

    std::string listed = "l";
};

// The process is taken hold of as attach would: its thread becomes the current one, the set-up that follows an
// attach reads where it stands, and the stop is shown.
TEST_F(process_found_by_the_stub, is_adopted)
{
    EXPECT_EQ(connect_extended("multiprocess+",
                               [](const std::string& body) -> std::optional<std::optional<std::string>> {
                                   if (body == "?")
                                       return "W00";
                                   return std::nullopt;
                               }),
              "");
    EXPECT_EQ(inferior_ptid, null_ptid);
    listed = "mp2a.1";
    EXPECT_EQ(command("info threads"), "[New Thread 42.1]\n"
                                       "[Switching to Thread 42.1]\n"
                                       "  Id   Target Id         Frame \n"
                                       "* 1    Thread 42.1       main (argc=0, argv=0x0) at stepping.c:48\n");
    EXPECT_EQ(inferior_ptid, (ptid{0x2a, 0, 1}));
    EXPECT_EQ(current_inferior()->pid, 0x2a);
    EXPECT_EQ(current_inferior()->stop_soon, QUIET_STOP_NONE);
    EXPECT_EQ(sent({"qAttached"}), std::vector<std::string>{"qAttached:2a"});
}

// In non-stop mode the process runs when it is found: it is stopped quietly and set up. This target cannot wait in
// the background, so the process stays stopped where it was found, and the stop is shown.
TEST_F(process_found_by_the_stub, is_stopped_first_when_it_runs)
{
    bool stop_due = false;
    stub.on_silence = [&] {
        if (!std::exchange(stop_due, false))
            return serial_timeout;
        stub.input = frame("Stop:T00thread:p2b.1;", '%');
        stub.read_at = 1;
        return int('%');
    };
    command("set non-stop on");
    EXPECT_EQ(connect_extended("multiprocess+;QNonStop+",
                               [&](const std::string& body) -> std::optional<std::optional<std::string>> {
                                   stop_due = stop_due || body == "vCont;t:p2b.1";
                                   if (body == "vCont?")
                                       return "vCont;c;C;s;S;t";
                                   if (body == "QNonStop:1" || body.starts_with("vCont;") || body == "?" ||
                                       body == "vStopped")
                                       return "OK";
                                   return std::nullopt;
                               }),
              "");
    EXPECT_EQ(inferior_ptid, null_ptid);
    listed = "mp2b.1";
    EXPECT_EQ(command("info threads"), "[New Thread 43.1]\n"
                                       "main (argc=0, argv=0x0) at stepping.c:48\n"
                                       "48\t{\n"
                                       "  Id   Target Id         Frame \n"
                                       "* 1    Thread 43.1       main (argc=0, argv=0x0) at stepping.c:48\n");
    EXPECT_EQ(sent({"vCont;", "vStopped"}),
              (std::vector<std::string>{"vCont;t:p2b.1", "vStopped", "vCont;t:p2b.-1"}));
    EXPECT_EQ(current_inferior()->stop_soon, QUIET_STOP_NONE);
    EXPECT_FALSE(inferior_thread()->executing);
}

// A second process gets an inferior of its own, and the first keeps its process and its thread.
TEST_F(process_found_by_the_stub, beside_another_gets_an_inferior_of_its_own)
{
    EXPECT_EQ(connect_to_stopped_first_process(), "0x00000000 in ?? ()\n");
    listed = "mp1.1,p2.1";
    // The second is taken hold of, and shown, and the thread of the first is the current one again.
    EXPECT_EQ(command("info threads"), "[New inferior 0]\n"
                                       "[New Thread 2.1]\n"
                                       "[Switching to Thread 2.1]\n"
                                       "  Id   Target Id         Frame \n"
                                       "  2    Thread 2.1        0x10010288 in ?? ()\n"
                                       "* 1    Thread 1.1        main (argc=0, argv=0x0) at stepping.c:48\n");
    EXPECT_EQ(command("info inferiors"),
              "  Num  Description       Executable        \n"
              "  2    process 2                           \n"
              "* 1    process 1         " KIV_TEST_PROGRAMS "/stepping.clang-O0 \n");
    EXPECT_EQ(inferior_ptid, (ptid{1, 0, 1}));
}

// A process that the stub names first in the stop that ends a resume of another is taken hold of as it is reported,
// and its stop is shown once, as the stop of a thread of another process is: the switch is told after the signal, and
// the frame follows. The next stop, in the first process, is shown alike.
TEST_F(process_found_by_the_stub, named_by_a_stop_while_waiting_is_adopted)
{
    EXPECT_EQ(connect_to_stopped_first_process(), "0x00000000 in ?? ()\n");
    listed = "mp1.1,p2.1";
    stub.stops = {"T05thread:p2.1;", "T05thread:p1.1;"};
    EXPECT_EQ(command("continue"), "[New inferior 0]\n"
                                   "[New Thread 2.1]\n"
                                   "\n"
                                   "Program received signal SIGTRAP, Trace/breakpoint trap.\n"
                                   "[Switching to Thread 2.1]\n"
                                   "0x10010288 in ?? ()\n");
    EXPECT_EQ(inferior_ptid, (ptid{2, 0, 1}));
    EXPECT_EQ(current_inferior()->pid, 2);
    EXPECT_EQ(current_inferior()->stop_soon, QUIET_STOP_NONE);
    EXPECT_EQ(sent({"qAttached"}), std::vector<std::string>{"qAttached:2"});
    EXPECT_EQ(command("continue"), "\n"
                                   "Program received signal SIGTRAP, Trace/breakpoint trap.\n"
                                   "[Switching to Thread 1.1]\n"
                                   "main (argc=0, argv=0x0) at stepping.c:48\n"
                                   "48\t{\n");
    EXPECT_EQ(command("info threads"), "  Id   Target Id         Frame \n"
                                       "  2    Thread 2.1        0x10010288 in ?? ()\n"
                                       "* 1    Thread 1.1        main (argc=0, argv=0x0) at stepping.c:48\n");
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
