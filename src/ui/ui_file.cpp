#include "ui/ui_file.h"

#include "common/options.h"
#include "ui/terminal_reader.h"
#include "utility/file_name.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <stdio_ext.h>
#include <unistd.h>

namespace kiv {
namespace {

stdio_file standard_input(stdin);
stdio_file standard_output(stdout);
stdio_file standard_error(stderr);
null_file silence;

} // namespace

ui_file* std_out_stream = &standard_output;
ui_file* std_err_stream = &standard_error;
ui_file* std_log_stream = &standard_error;
ui_file* target_out_stream = &standard_error;
ui_file* target_err_stream = &standard_error;
ui_file* std_in_stream = &standard_input;
ui_file* target_in_stream = &standard_input;

std::ptrdiff_t ui_file::read(std::span<char>)
{
    errno = EBADF;
    return 0;
}

stdio_file::stdio_file(std::FILE* file, bool owns_file)
    : file_(file), descriptor_(fileno(file)), owns_file_(owns_file), is_standard_(file == stdout || file == stderr)
{}

stdio_file::~stdio_file()
{
    if (owns_file_)
        std::fclose(file_);
}

namespace {

// An interrupt that comes while the system takes the session's own output, as when the pipe to a front end is full,
// would fail the write, and the C library would drop whatever its buffer held: what was said, half a record, would
// never be seen. Held off meanwhile, it ends the command once the bytes are out. A log or another file keeps its
// writes interruptible, as a FIFO whose reader does not read would otherwise hold the session.
class interrupt_hold {
public:
    interrupt_hold()
    {
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        pthread_sigmask(SIG_BLOCK, &interrupt, &earlier_);
    }
    ~interrupt_hold() { pthread_sigmask(SIG_SETMASK, &earlier_, nullptr); }
    interrupt_hold(const interrupt_hold&) = delete;
    interrupt_hold& operator=(const interrupt_hold&) = delete;

private:
    sigset_t earlier_; // set by the hold itself
};

// Out of the way of the many writes that only add to the stream's buffer.
[[gnu::noinline]] void write_held(std::FILE* file, std::string_view text)
{
    const interrupt_hold held;
    std::fwrite(text.data(), 1, text.size(), file);
}

void flush_holding_if(bool hold, std::FILE* file)
{
    if (!hold) {
        std::fflush(file);
        return;
    }
    const interrupt_hold held;
    std::fflush(file);
}

} // namespace

// The C library makes the stream's buffer at the first write, and decides then whether each new line flushes it; the
// two stay as they are from then on.
[[gnu::always_inline]] inline bool stdio_file::may_reach_the_system(std::string_view text)
{
    if (buffer_size_ == 0) {
        buffer_size_ = __fbufsize(file_);
        line_buffered_ = __flbf(file_) != 0;
    }
    return __fpending(file_) + text.size() >= buffer_size_ || (line_buffered_ && text.find('\n') != text.npos);
}

void stdio_file::write(std::string_view text)
{
    // The two often share a terminal or a pipe, where things must appear in the order in which they were said.
    if (file_ == stderr)
        flush_holding_if(__fpending(stdout) != 0, stdout);
    if (text.empty())
        return;
    // A listing writes the stream hundreds of thousands of times, and nearly every write fits in the room left in the
    // stream's buffer: as the C library's own put of a character does, such a write is copied there in place. The
    // debugger has one thread, so the stream needs no lock of its own either. A stream that flushes at each new line,
    // as at a terminal, keeps the end of its room at the start of its buffer and adds past it, so that each write
    // asks the library whether to flush: the room is measured only where it lies ahead.
    const std::ptrdiff_t room = file_->_IO_write_end - file_->_IO_write_ptr;
    if (room > 0 && text.size() <= static_cast<std::size_t>(room)) {
        std::memcpy(file_->_IO_write_ptr, text.data(), text.size());
        file_->_IO_write_ptr += text.size();
        return;
    }
    if (is_standard_ && may_reach_the_system(text))
        write_held(file_, text);
    else
        ::fwrite_unlocked(text.data(), 1, text.size(), file_);
}

void stdio_file::flush()
{
    flush_holding_if(is_standard_ && __fpending(file_) != 0, file_);
}

bool stdio_file::isatty() const
{
    return ::isatty(descriptor_);
}

void stdio_file::write_raw(std::string_view text)
{
    [[maybe_unused]] const ssize_t written = ::write(descriptor_, text.data(), text.size());
}

std::ptrdiff_t stdio_file::read(std::span<char> buffer)
{
    pollfd wanted{.fd = descriptor_, .events = POLLIN};
    if (poll(&wanted, 1, -1) < 0)
        return -1;
    if (!::isatty(descriptor_))
        return ::read(descriptor_, buffer.data(), buffer.size());
    // At a terminal only an interrupt empties the input that the poll found, and the read fails as the poll would
    // have failed had the interrupt come during it.
    const ssize_t got = read_terminal_now(descriptor_, buffer);
    if (got < 0 && errno == EAGAIN)
        errno = EINTR;
    return got;
}

namespace {

// The flags of the system's open for the mode of a C stream that writes.
int flags_of_writing_mode(const char* mode)
{
    const int access = std::strchr(mode, '+') ? O_RDWR : O_WRONLY;
    switch (mode[0]) {
    case 'w': return access | O_CREAT | O_TRUNC;
    case 'a': return access | O_CREAT | O_APPEND;
    default: return access;
    }
}

} // namespace

std::unique_ptr<stdio_file> stdio_file_open(std::string_view name, const char* mode)
{
    const std::string path(name);
    if (mode[0] == 'r' && !std::strchr(mode, '+')) {
        std::FILE* file = may_open_as_file(path) ? std::fopen(path.c_str(), mode) : nullptr;
        return file ? std::make_unique<stdio_file>(file, true) : nullptr;
    }
    const int descriptor = open_for_output(path, flags_of_writing_mode(mode));
    std::FILE* file = descriptor < 0 ? nullptr : ::fdopen(descriptor, mode);
    if (!file) {
        const int error_number = errno;
        if (descriptor >= 0)
            ::close(descriptor);
        errno = error_number;
        return nullptr;
    }
    auto opened = std::make_unique<stdio_file>(file, true);
    opened->broken_pipe_ = broken_pipe_tolerance_for(descriptor);
    return opened;
}

std::unique_ptr<replacing_file> replacing_file::open(const std::string& name)
{
    file_replacement output;
    if (!output.open(name))
        return nullptr;
    file_ptr stream = output.open_stream("w");
    if (!stream)
        return nullptr;
    return std::unique_ptr<replacing_file>(new replacing_file(std::move(output), stream.release()));
}

// What the stream still holds is not written: the file is given up.
replacing_file::~replacing_file()
{
    if (file_) {
        ::__fpurge(file_);
        std::fclose(file_);
    }
}

void replacing_file::note_failure(bool failed)
{
    if (failed && first_error_ == 0)
        first_error_ = errno != 0 ? errno : EIO;
}

// Once a write has failed, or the user has asked the command to stop, the file can only be given up, and nothing more
// is written: a FIFO whose reader does not read would keep each write waiting.
bool replacing_file::may_write()
{
    if (!file_ || first_error_ != 0)
        return false;
    if (writes_interrupted && writes_interrupted()) {
        first_error_ = EINTR;
        return false;
    }
    return true;
}

void replacing_file::write(std::string_view text)
{
    if (!text.empty() && may_write())
        note_failure(std::fwrite(text.data(), 1, text.size(), file_) != text.size());
}

void replacing_file::flush()
{
    if (may_write())
        note_failure(std::fflush(file_) != 0);
}

bool replacing_file::finish()
{
    if (!file_) {
        errno = EBADF;
        return false;
    }
    if (may_write())
        note_failure(std::fflush(file_) != 0);
    else
        ::__fpurge(file_);
    note_failure(std::fclose(std::exchange(file_, nullptr)) != 0);
    if (first_error_ != 0) {
        output_.abandon();
        errno = first_error_;
        return false;
    }
    return output_.commit();
}

void tee_file::write(std::string_view text)
{
    first_.write(text);
    second_.write(text);
}

void tee_file::flush()
{
    first_.flush();
    second_.flush();
}

output_streams output_streams::standard()
{
    output_streams streams = all(standard_error);
    streams.out = silent_batch_mode ? static_cast<ui_file*>(&silence) : &standard_output;
    return streams;
}

output_streams output_streams::current()
{
    return {std_out_stream, std_err_stream, std_log_stream, target_out_stream, target_err_stream};
}

void output_streams::install() const
{
    std_out_stream = out;
    std_err_stream = err;
    std_log_stream = log;
    target_out_stream = target_out;
    target_err_stream = target_err;
}

} // namespace kiv
