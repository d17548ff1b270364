/*
 * Runs a whole conversation, from open to close, over an interface that hands back what was
 * written, and compares the traffic log with exact text. The same conversation is held twice, once
 * in each log base, on an interface that stays registered in between.
 */
#include "remote/serial.h"

#include "support/debugger.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kiv {
namespace {

// Gives back what was written to it.
constexpr serial_interface loopback{
    .name = "tcp",
    .open = [](serial&, std::string_view name) { return name == "stub:1" ? 0 : -1; },
    .read_char = [](serial& line, int) -> int {
        // An empty buffer reports the timeout at once, so a read with a limit of 2 seconds costs
        // no wait.
        if (line.input_buffer.empty())
            return serial_timeout;
        const char c = line.input_buffer.front();
        line.input_buffer.erase(0, 1);
        return c;
    },
    .write = [](serial& line, std::string_view bytes) { return line.input_buffer += bytes, 0; },
};

class serial_test : public debugger_test {
protected:
    std::string logged_conversation()
    {
        const std::string log_name = testing::TempDir() + "serial" + std::to_string(getpid());
        command("set remotelogfile " + log_name);
        const serial_handle line = serial_open_named("stub:1");
        // One printable byte and one that is not: the text log shows them as + and \xff, the hex
        // log as 2b and ff.
        serial_write(*line, "+\xff");
        serial_log_typed_command("next");
        EXPECT_EQ(serial_read_char(*line, 2), '+');
        EXPECT_EQ(serial_read_char(*line, 2), 0xff);
        EXPECT_EQ(serial_read_char(*line, 2), serial_timeout);
        EXPECT_EQ(serial_break(*line), 0);
        serial_close_handle(*line);
        EXPECT_FALSE(line->is_open);

        // Read only after the close, which ends the log with its "End of log" line.
        std::stringstream log;
        log << std::ifstream(log_name).rdbuf();
        std::remove(log_name.c_str());
        return log.str();
    }
};

TEST_F(serial_test, opens_only_what_is_registered_and_logs_the_traffic)
{
    // Has to come before the registration, since the same name opens afterwards.
    EXPECT_EQ(serial_open_named("stub:1"), nullptr);
    serial_register_interface(loopback);
    EXPECT_EQ(serial_open_named("/dev/ser"), nullptr);
    EXPECT_EQ(serial_open_named("other:1"), nullptr);

    EXPECT_EQ(logged_conversation(), "\nw +\\xff\nc next\nr +\\xff<Timeout: 2 seconds>\nw <Break>\nEnd of log\n");
    command("set remotelogbase hex");
    EXPECT_EQ(logged_conversation(), "\nw  2b ff\nc next\nr  2b ff <Timeout: 2 seconds>\nw  <Break>\nEnd of log\n");
}

} // namespace
} // namespace kiv
