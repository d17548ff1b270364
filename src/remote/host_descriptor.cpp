#include "remote/host_descriptor.h"

#include "ui/event_loop.h"
#include "ui/output.h"
#include "utility/format.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace kiv {
namespace {

constexpr std::size_t read_ahead = 1024;

// The saved state is the host's own record, kept whole.
terminal_state state_of(const termios& settings)
{
    return terminal_state(reinterpret_cast<const char*>(&settings), sizeof settings);
}

bool settings_of(const terminal_state& state, termios& settings)
{
    if (state.size() != sizeof settings)
        return false;
    std::memcpy(&settings, state.data(), sizeof settings);
    return true;
}

// Empty when the descriptor is no terminal. The record's padding is cleared, so that two states of the same settings
// are the same bytes.
terminal_state get_terminal_state(serial& line)
{
    termios settings;
    std::memset(&settings, 0, sizeof settings);
    return tcgetattr(line.fd, &settings) == 0 ? state_of(settings) : terminal_state();
}

// Input typed ahead is kept either way: it belongs to whoever reads next.
int set_terminal_state(serial& line, const terminal_state& state)
{
    termios settings;
    if (!settings_of(state, settings)) {
        errno = EINVAL;
        return -1;
    }
    return tcsetattr(line.fd, TCSADRAIN, &settings) == 0 ? 0 : -1;
}

int set_terminal_state_noflush(serial& line, const terminal_state& state, const terminal_state&)
{
    return set_terminal_state(line, state);
}

void print_terminal_state(serial&, const terminal_state& state, ui_file& stream)
{
    termios settings;
    if (!settings_of(state, settings)) {
        filtered_fprintf(stream, "No terminal state was saved.\n");
        return;
    }
    filtered_fprintf(stream, "c_iflag = 0x%x, c_oflag = 0x%x,\n", settings.c_iflag, settings.c_oflag);
    filtered_fprintf(stream, "c_cflag = 0x%x, c_lflag = 0x%x, c_line = 0x%x.\n", settings.c_cflag, settings.c_lflag,
                     unsigned{settings.c_line});
    std::string characters = "c_cc: ";
    for (const cc_t c : settings.c_cc)
        string_appendf(characters, "0x%x ", unsigned{c});
    filtered_fprintf(stream, "%s\n", characters);
}

void go_raw(serial& line)
{
    termios settings;
    if (tcgetattr(line.fd, &settings) != 0)
        return;
    cfmakeraw(&settings);
    tcsetattr(line.fd, TCSANOW, &settings);
}

// Whether input came within the time; a negative time waits for as long as it takes.
int wait_for_input(int fd, int timeout_seconds)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(timeout_seconds);
    while (true) {
        int left = -1;
        if (timeout_seconds >= 0)
            left = static_cast<int>(
                std::max<milliseconds::rep>(duration_cast<milliseconds>(deadline - steady_clock::now()).count(), 0));
        pollfd polled{.fd = fd, .events = POLLIN};
        const int found = poll(&polled, 1, left);
        if (found > 0)
            return 0;
        if (found == 0)
            return serial_timeout;
        if (errno != EINTR)
            return serial_error;
        run_async_signal_handlers();
    }
}

int read_char(serial& line, int timeout_seconds)
{
    if (line.input_buffer.empty()) {
        if (const int waited = wait_for_input(line.fd, timeout_seconds); waited != 0)
            return waited;
        std::array<char, read_ahead> bytes;
        ssize_t got;
        do
            got = ::read(line.fd, bytes.data(), bytes.size());
        while (got < 0 && errno == EINTR);
        if (got < 0)
            return serial_error;
        if (got == 0)
            return serial_eof;
        line.input_buffer.assign(bytes.data(), static_cast<std::size_t>(got));
    }
    const auto c = static_cast<unsigned char>(line.input_buffer.front());
    line.input_buffer.erase(0, 1);
    return c;
}

int write_bytes(serial& line, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(line.fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return -1;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

int result_of(int host_result)
{
    return host_result == 0 ? 0 : -1;
}

int flush_input(serial& line)
{
    line.input_buffer.clear();
    return result_of(tcflush(line.fd, TCIFLUSH));
}

struct speed_row {
    int rate;
    speed_t speed;
};

constexpr speed_row speeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800},
};

int set_baud_rate(serial& line, int rate)
{
    const auto row = std::ranges::find(speeds, rate, &speed_row::rate);
    termios settings;
    if (row == std::end(speeds)) {
        errno = EINVAL;
        return -1;
    }
    if (tcgetattr(line.fd, &settings) != 0)
        return -1;
    cfsetispeed(&settings, row->speed);
    cfsetospeed(&settings, row->speed);
    return result_of(tcsetattr(line.fd, TCSANOW, &settings));
}

int set_stop_bits(serial& line, int count)
{
    termios settings;
    if (count != 1 && count != 2) {
        errno = EINVAL;
        return -1;
    }
    if (tcgetattr(line.fd, &settings) != 0)
        return -1;
    if (count == 2)
        settings.c_cflag |= CSTOPB;
    else
        settings.c_cflag &= ~CSTOPB;
    return result_of(tcsetattr(line.fd, TCSANOW, &settings));
}

// While it is asynchronous, the event loop calls the handler when there is input.
void async(serial& line, bool on)
{
    if (!on) {
        delete_file_handler(line.fd);
        return;
    }
    add_file_handler(line.fd, [&line](bool) {
        if (const auto handler = line.async_handler) // it may end asynchronous mode
            handler(line);
    });
}

void close_descriptor(serial& line)
{
    ::close(line.fd);
    line.fd = -1;
}

} // namespace

const serial_interface host_descriptor_interface = {
    .name = "terminal",
    .close = close_descriptor,
    .read_char = read_char,
    .write = write_bytes,
    .flush_output = [](serial& line) { return result_of(tcflush(line.fd, TCOFLUSH)); },
    .flush_input = flush_input,
    .send_break = [](serial& line) { return result_of(tcsendbreak(line.fd, 0)); },
    .go_raw = go_raw,
    .get_terminal_state = get_terminal_state,
    .set_terminal_state = set_terminal_state,
    .print_terminal_state = print_terminal_state,
    .set_terminal_state_noflush = set_terminal_state_noflush,
    .set_baud_rate = set_baud_rate,
    .set_stop_bits = set_stop_bits,
    .drain_output = [](serial& line) { return result_of(tcdrain(line.fd)); },
    .async = async,
};

} // namespace kiv
