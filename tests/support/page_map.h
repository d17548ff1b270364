// What the host's page map tells of the process's own pages.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

namespace kiv {

// Whether the page of ADDRESS is in the process's page tables.
inline bool page_is_present(const void* address)
{
    static const long page_size = ::sysconf(_SC_PAGESIZE);
    const int map = ::open("/proc/self/pagemap", O_RDONLY);
    std::uint64_t entry = 0;
    const ssize_t read = ::pread(map, &entry, sizeof entry,
                                 static_cast<off_t>(reinterpret_cast<std::uintptr_t>(address) / page_size * 8));
    ::close(map);
    return read == sizeof entry && (entry >> 63) != 0;
}

} // namespace kiv
