#include "ui/terminal_reader.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string_view>
#include <termios.h>
#include <unistd.h>

namespace kiv {
namespace {

bool readable_soon(int descriptor)
{
    pollfd polled{.fd = descriptor, .events = POLLIN};
    return poll(&polled, 1, 10'000) == 1;
}

// A Ctrl-C empties the input that a wait has just found. The read then says at once that nothing is there, where a
// read that blocked would wait for ever; the descriptor that the terminal shares with others still blocks.
TEST(terminal_reader, finds_an_emptied_input_without_waiting)
{
    alarm(20); // a read that blocks ends the test
    const int keyboard = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(keyboard, 0);
    ASSERT_EQ(grantpt(keyboard), 0);
    ASSERT_EQ(unlockpt(keyboard), 0);
    const int terminal = open(ptsname(keyboard), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);

    ASSERT_EQ(write(keyboard, "lost\n", 5), 5);
    ASSERT_TRUE(readable_soon(terminal));
    ASSERT_EQ(tcflush(terminal, TCIFLUSH), 0);
    char line[16];
    EXPECT_EQ(read_terminal_now(terminal, line), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(fcntl(terminal, F_GETFL) & O_NONBLOCK, 0);

    ASSERT_EQ(write(keyboard, "kept\n", 5), 5);
    ASSERT_TRUE(readable_soon(terminal));
    ASSERT_EQ(read_terminal_now(terminal, line), 5);
    EXPECT_EQ(std::string_view(line, 5), "kept\n");

    // The terminal goes away: that is its end, or a failure, and no wait.
    close(keyboard);
    const ssize_t got = read_terminal_now(terminal, line);
    EXPECT_TRUE(got == 0 || (got < 0 && errno != EAGAIN)) << got;
    close(terminal);
    alarm(0);
}

} // namespace
} // namespace kiv
