// Mapped bytes of host files, and the copies made of them before their files change.
#include "ruk/mapping.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace kiv {

// The signal by which the host says that a leased file is about to be written.
constexpr int lease_break_signal = SIGIO;

struct ruk_mapping::mapped_region {
    void* start = nullptr;
    size_t length = 0;
    int lease = -1; // a descriptor of the file that holds the lease until the bytes are copied
    volatile sig_atomic_t copied = 0;
    mapped_region* next = nullptr;
};

namespace {

// Every live mapping, for the signal handler. Changed only with the signal blocked.
ruk_mapping::mapped_region* regions = nullptr;

// While it lives, the handler cannot run.
class lease_signal_blocked {
public:
    lease_signal_blocked()
    {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, lease_break_signal);
        sigprocmask(SIG_BLOCK, &blocked, &before);
    }
    ~lease_signal_blocked() { sigprocmask(SIG_SETMASK, &before, nullptr); }
    lease_signal_blocked(const lease_signal_blocked&) = delete;
    lease_signal_blocked& operator=(const lease_signal_blocked&) = delete;

private:
    sigset_t before;
};

// Puts a private copy of the region's bytes where they were mapped. Only system calls and copying, as the signal
// handler may run it. Without memory for the copy the mapping stays as it is.
bool copy_in_place(ruk_mapping::mapped_region& region)
{
    void* copy = ::mmap(nullptr, region.length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (copy == MAP_FAILED)
        return false;
    std::memcpy(copy, region.start, region.length);
    ::mprotect(copy, region.length, PROT_READ);
    if (::mremap(copy, region.length, region.length, MREMAP_MAYMOVE | MREMAP_FIXED, region.start) == MAP_FAILED) {
        ::munmap(copy, region.length);
        return false;
    }
    region.copied = 1;
    return true;
}

// Every mapping whose file is about to be written is copied first; the writer goes on once the leases are given up.
void on_lease_break(int, siginfo_t*, void*)
{
    const int saved_errno = errno;
    for (ruk_mapping::mapped_region* region = regions; region; region = region->next)
        if (!region->copied && ::fcntl(region->lease, F_GETLEASE) != F_RDLCK)
            copy_in_place(*region);
    for (ruk_mapping::mapped_region* region = regions; region; region = region->next)
        if (region->copied && region->lease >= 0) {
            ::fcntl(region->lease, F_SETLEASE, F_UNLCK);
            ::close(region->lease);
            region->lease = -1;
        }
    errno = saved_errno;
}

bool handler_installed()
{
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = on_lease_break;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        return ::sigaction(lease_break_signal, &action, nullptr) == 0;
    }();
    return installed;
}

} // namespace

std::optional<ruk_mapping> ruk_mapping::map_file(int descriptor, ruk_position at, size_t size)
{
    if (!handler_installed() || at < 0)
        return std::nullopt;
    const ruk_position page_size = ::sysconf(_SC_PAGESIZE);
    const ruk_position start = at - at % page_size;
    const size_t length = size + static_cast<size_t>(at - start);

    // A description of the file of its own, whose lease no other mapping shares and which ends with the mapping.
    const lease_signal_blocked blocked;
    const int lease = ::open(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), O_RDONLY | O_CLOEXEC);
    if (lease < 0)
        return std::nullopt;
    // The host refuses a lease on a file that is open for writing, by us or anyone else, or that is not ours. Once it
    // is held, the file can only have grown since the caller looked at it.
    struct stat leased, status;
    if (::fcntl(lease, F_SETSIG, lease_break_signal) != 0 || ::fcntl(lease, F_SETLEASE, F_RDLCK) != 0 ||
        ::fstat(lease, &leased) != 0 || ::fstat(descriptor, &status) != 0 || leased.st_ino != status.st_ino ||
        leased.st_dev != status.st_dev || leased.st_size < at || size > static_cast<uint64_t>(leased.st_size - at)) {
        ::close(lease);
        return std::nullopt;
    }
    void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, lease, start);
    if (mapped == MAP_FAILED) {
        ::close(lease);
        return std::nullopt;
    }
    auto* region = new mapped_region{.start = mapped, .length = length, .lease = lease, .next = regions};
    regions = region;
    return ruk_mapping(region, {static_cast<const byte*>(mapped) + (at - start), size});
}

ruk_mapping::~ruk_mapping()
{
    if (!region)
        return;
    const lease_signal_blocked blocked;
    mapped_region** link = &regions;
    while (*link != region)
        link = &(*link)->next;
    *link = region->next;
    ::munmap(region->start, region->length);
    if (region->lease >= 0)
        ::close(region->lease); // which gives up the lease
    delete region;
}

void ruk_mapping::release_pages() const
{
    // The mapping is private and never written, so what is dropped is exactly what the file holds. A copy would be
    // lost.
    const lease_signal_blocked blocked;
    if (region && !region->copied)
        ::madvise(region->start, region->length, MADV_DONTNEED);
}

void ruk_mapping::release_pages_within(const void* begin, const void* end)
{
    static const auto page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(begin), to = reinterpret_cast<std::uintptr_t>(end);
    // A range shorter than a page holds no whole one. Searches pass many such ranges, and need not hold the signal
    // off for them.
    if (to < from || to - from < page_size)
        return;
    const lease_signal_blocked blocked;
    for (const mapped_region* region = regions; region; region = region->next) {
        const auto start = reinterpret_cast<std::uintptr_t>(region->start);
        // Only pages that lie wholly inside the range: those at its ends may hold bytes that are still being read.
        const std::uintptr_t first = (std::max(from, start) + page_size - 1) / page_size * page_size;
        const std::uintptr_t last = std::min(to, start + region->length) / page_size * page_size;
        if (!region->copied && first < last)
            ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }
}

bool ruk_mapping::copied() const
{
    return region && region->copied;
}

void ruk_mapping::swap(ruk_mapping& other) noexcept
{
    std::swap(region, other.region);
    std::swap(view, other.view);
}

} // namespace kiv
