#include "common/files.h"

#include "common/errors.h"
#include "utility/process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace kiv {

void check_may_open_as_file(const std::string& name)
{
    if (!may_open_as_file(name))
        raise_error_with_errno(name);
}

file_descriptor::~file_descriptor()
{
    if (descriptor_ >= 0)
        close(descriptor_);
}

namespace {

// An unnamed pipe lives in the kernel's own file system; only a FIFO has a name that a writer has yet to open.
bool is_unnamed_pipe(int descriptor)
{
    static const std::optional<dev_t> pipe_device = []() -> std::optional<dev_t> {
        int ends[2];
        if (::pipe(ends) != 0)
            return std::nullopt;
        struct stat status;
        const bool known = ::fstat(ends[0], &status) == 0;
        ::close(ends[0]);
        ::close(ends[1]);
        return known ? std::optional(status.st_dev) : std::nullopt;
    }();
    struct stat status;
    return pipe_device && ::fstat(descriptor, &status) == 0 && status.st_dev == *pipe_device;
}

// Whether a writer holds the FIFO open, asked without taking anything from it: a copy of its contents to a pipe of
// our own that finds nothing to copy would have to wait only while a writer could still add to them.
std::optional<bool> has_writer(int descriptor)
{
    int probe[2];
    if (::pipe2(probe, O_CLOEXEC | O_NONBLOCK) != 0)
        return std::nullopt;
    const ssize_t copied = ::tee(descriptor, probe[1], 1, SPLICE_F_NONBLOCK);
    const int error = errno;
    ::close(probe[0]);
    ::close(probe[1]);
    if (copied >= 0)
        return copied > 0;
    if (error == EAGAIN)
        return true;
    return std::nullopt;
}

// Opened without waiting, a FIFO that no writer has opened yet shows neither input nor its end; one whose writer went
// away before leaving anything shows the end. A writer that is there is then waited for as any script's writer is,
// however long it takes to write. Where the kernel cannot say whether a writer is there, the first input is the sign.
bool wait_for_writer(int descriptor)
{
    using namespace std::chrono;
    constexpr milliseconds writer_wait = seconds(5);
    constexpr milliseconds quit_check = milliseconds(100);

    const auto deadline = steady_clock::now() + writer_wait;
    while (true) {
        check_quit();
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left <= milliseconds::zero()) {
            errno = fifo_without_writer_error;
            return false;
        }
        if (has_writer(descriptor).value_or(false))
            return true;
        pollfd polled{.fd = descriptor, .events = POLLIN};
        const int found = ::poll(&polled, 1, static_cast<int>(std::min(left, quit_check).count()));
        if (found > 0)
            return true;
        if (found < 0 && errno != EINTR)
            return false;
    }
}

} // namespace

file_descriptor open_pipe_for_reading(const std::string& name)
{
    file_descriptor file(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file || (!is_unnamed_pipe(file.get()) && !wait_for_writer(file.get())))
        return {};
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) < 0)
        return {};
    return file;
}

std::ptrdiff_t read_fully(int descriptor, std::span<byte> buffer)
{
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t count = read(descriptor, buffer.data() + filled, buffer.size() - filled);
        if (count < 0)
            return count;
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    return static_cast<std::ptrdiff_t>(filled);
}

std::uint32_t crc32_update(std::uint32_t crc, std::span<const byte> bytes)
{
    return bytes.empty() ? crc : static_cast<std::uint32_t>(crc32_z(crc, bytes.data(), bytes.size()));
}

} // namespace kiv
