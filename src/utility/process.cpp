#include "utility/process.h"

#include "utility/file_replacement.h"
#include "utility/format.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace kiv {

std::int64_t run_time_microseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const std::int64_t seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec;
    return seconds * 1'000'000 + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

timeval timeval_add(const timeval& a, const timeval& b)
{
    timeval sum{.tv_sec = a.tv_sec + b.tv_sec, .tv_usec = a.tv_usec + b.tv_usec};
    if (sum.tv_usec >= 1'000'000) {
        ++sum.tv_sec;
        sum.tv_usec -= 1'000'000;
    }
    return sum;
}

timeval timeval_subtract(const timeval& a, const timeval& b)
{
    timeval difference{.tv_sec = a.tv_sec - b.tv_sec, .tv_usec = a.tv_usec - b.tv_usec};
    if (difference.tv_usec < 0) {
        --difference.tv_sec;
        difference.tv_usec += 1'000'000;
    }
    return difference;
}

std::optional<std::int64_t> resident_file_bytes()
{
    // Kept open, as this is asked after every command and opening it costs more than reading it.
    static const int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (statm < 0)
        return std::nullopt;
    std::string text(128, '\0');
    const ssize_t length = ::pread(statm, text.data(), text.size(), 0);
    if (length <= 0)
        return std::nullopt;
    // In pages: the size, what is resident, and how much of that is shared, which is mapped files and shared memory.
    std::int64_t pages = 0;
    const char* at = text.data();
    const char* const end = at + length;
    for (int field = 0; field < 3; ++field) {
        while (at < end && *at == ' ')
            ++at;
        const auto [after, fault] = std::from_chars(at, end, pages);
        if (fault != std::errc())
            return std::nullopt;
        at = after;
    }
    return pages * ::sysconf(_SC_PAGESIZE);
}

const char* known_error_text(int error_number)
{
    if (error_number == fifo_without_reader_error)
        return "No process reads this FIFO";
    if (error_number == fifo_without_writer_error)
        return "No process writes this FIFO";
    if (error_number == fifo_not_read_error)
        return "Is a FIFO, not a regular file";
    return strerrordesc_np(error_number);
}

std::string strerror_checked(int error_number)
{
    const char* text = known_error_text(error_number);
    return text ? text : string_printf("undocumented error #%d", error_number);
}

void open_closed_standard_descriptors()
{
    // An open takes the lowest free number, so filling them in order gives each its own.
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    }
}

void advise_heap_large_pages()
{
#if defined(MADV_HUGEPAGE) && defined(M_TOP_PAD)
    // Untouched heap costs nothing but address space, so the step is large: a large program's symbols fit in one.
    constexpr int heap_step = 256 << 20;
    // Blocks up to this size come from the heap, and so from large pages, rather than from a mapping of their own.
    constexpr int largest_heap_block = 32 << 20;
    static std::uintptr_t advised_end = 0;

    const auto brk_now = [] { return reinterpret_cast<std::uintptr_t>(::sbrk(0)); };
    if (advised_end == 0) {
        if (::mallopt(M_TOP_PAD, heap_step) == 0 || ::mallopt(M_MMAP_THRESHOLD, largest_heap_block) == 0)
            return;
        advised_end = brk_now() - std::min<std::uintptr_t>(::mallinfo2().arena, brk_now()); // where the heap starts
        std::free(std::malloc(largest_heap_block / 2)); // takes the first step; the freed top is kept as padding
    }
    const std::uintptr_t end = brk_now();
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    if (end < advised_end) { // the heap was trimmed: what grows again is a new mapping
        advised_end = end;
        return;
    }
    const std::uintptr_t start = advised_end / page * page;
    if (end > start && ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE) == 0)
        advised_end = end;
#endif
}

void exit_with_hook(int status)
{
    if (exit_hook)
        exit_hook();
    // Taking the symbol tables apart would only keep the user waiting, so no destructors run; but a file that is still
    // being written, when a signal or a command ends the session, is given up as its writer would have given it up.
    abandon_writes_in_progress();
    std::quick_exit(status);
}

} // namespace kiv
