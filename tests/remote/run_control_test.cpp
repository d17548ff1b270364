// How the program runs and stops behind the stub of stub.h, and how its threads are learnt.
#include "remote/stub_session.h"

#include "run/thread.h"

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

} // namespace
} // namespace kiv
