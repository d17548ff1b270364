// A descriptor of the host behind the serial framework: a terminal keeps and takes back its state, and any descriptor
// reads, writes and calls its handler from the event loop.
#include "remote/host_descriptor.h"

#include "ui/event_loop.h"
#include "ui/ui_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace kiv {
namespace {

// As the debugger registers it at start-up; each case runs in a process of its own.
class host_descriptor : public testing::Test {
protected:
    void SetUp() override { serial_register_interface(host_descriptor_interface); }
};

struct pseudo_terminal {
    pseudo_terminal()
    {
        keyboard = posix_openpt(O_RDWR | O_NOCTTY);
        if (keyboard >= 0 && grantpt(keyboard) == 0 && unlockpt(keyboard) == 0)
            screen = ::open(ptsname(keyboard), O_RDWR | O_NOCTTY);
    }
    ~pseudo_terminal()
    {
        ::close(screen);
        ::close(keyboard);
    }
    int keyboard = -1;
    int screen = -1;
};

bool echoes(int fd)
{
    termios settings;
    return tcgetattr(fd, &settings) == 0 && (settings.c_lflag & ECHO);
}

TEST_F(host_descriptor, a_terminal_gives_its_state_and_takes_it_back)
{
    const pseudo_terminal terminal;
    ASSERT_GE(terminal.screen, 0);
    const serial_handle line = serial_wrap_fd(terminal.screen);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line->interface->name, "terminal");

    const terminal_state cooked = serial_save_terminal_state(*line);
    ASSERT_FALSE(cooked.empty());
    ASSERT_TRUE(echoes(terminal.screen));
    serial_make_raw(*line);
    EXPECT_FALSE(echoes(terminal.screen));
    EXPECT_NE(serial_save_terminal_state(*line), cooked);
    EXPECT_EQ(serial_restore_terminal_state_noflush(*line, cooked, {}), 0);
    EXPECT_TRUE(echoes(terminal.screen));
    EXPECT_EQ(serial_save_terminal_state(*line), cooked);

    mem_file shown;
    serial_show_terminal_state(*line, cooked, shown);
    const std::string text = shown.take();
    EXPECT_TRUE(text.starts_with("c_iflag = 0x")) << text;
    EXPECT_NE(text.find(", c_lflag = 0x"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(" 0x0 \n")) << text; // the last control characters are unused
    // A state that is not one that was saved changes nothing.
    EXPECT_EQ(serial_restore_terminal_state(*line, "garbage"), -1);
    EXPECT_TRUE(echoes(terminal.screen));
    EXPECT_EQ(serial_set_baud(*line, 9600), 0);
    EXPECT_EQ(serial_set_baud(*line, 12345), -1);
    EXPECT_EQ(serial_set_stop_bits(*line, 2), 0);
    EXPECT_EQ(serial_set_stop_bits(*line, 7), -1);
}

TEST_F(host_descriptor, a_pipe_is_no_terminal_but_carries_bytes)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const serial_handle reader = serial_wrap_fd(ends[0]), writer = serial_wrap_fd(ends[1]);
    EXPECT_TRUE(serial_save_terminal_state(*reader).empty());
    EXPECT_EQ(serial_restore_terminal_state(*reader, serial_save_terminal_state(*reader)), -1);

    EXPECT_EQ(serial_read_char(*reader, 0), serial_timeout);
    EXPECT_EQ(serial_write(*writer, "a\xff"), 0);
    EXPECT_EQ(serial_read_char(*reader, 1), 'a');
    EXPECT_EQ(serial_read_char(*reader, 1), 0xff);
    EXPECT_EQ(serial_read_char(*reader, 0), serial_timeout);
    serial_close_handle(*writer);
    EXPECT_EQ(serial_read_char(*reader, -1), serial_eof);
    serial_close_handle(*reader);
    EXPECT_EQ(fcntl(ends[0], F_GETFD), -1); // closing the handle closed the descriptor
}

TEST_F(host_descriptor, an_asynchronous_handle_is_served_by_the_event_loop)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const serial_handle line = serial_wrap_fd(ends[0]);
    std::string heard;
    serial_set_async(*line, [&](serial& ready) {
        for (int c; (c = serial_read_char(ready, 0)) >= 0;)
            heard += static_cast<char>(c);
    });
    ASSERT_EQ(write(ends[1], "xy", 2), 2);
    while (heard.size() < 2 && do_one_event()) {
    }
    EXPECT_EQ(heard, "xy");

    // Once it is synchronous again, only the timer ends the wait.
    serial_set_async(*line, nullptr);
    ASSERT_EQ(write(ends[1], "z", 1), 1);
    bool timed_out = false;
    create_timer(10, [&] { timed_out = true; });
    while (!timed_out && do_one_event()) {
    }
    EXPECT_EQ(heard, "xy");
    EXPECT_EQ(serial_read_char(*line, 0), 'z');
    serial_close_handle(*line);
    ::close(ends[1]);
}

} // namespace
} // namespace kiv
