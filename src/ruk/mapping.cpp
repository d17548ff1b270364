// Mapped bytes of host files.
#include "ruk/mapping.h"

#include <sys/mman.h>

#include <utility>

namespace kiv {

ruk_mapping::~ruk_mapping()
{
    if (start)
        ::munmap(start, length);
}

void ruk_mapping::release_pages() const
{
    // The mapping is private and never written, so what is dropped is exactly what the file holds.
    if (start)
        ::madvise(start, length, MADV_DONTNEED);
}

void ruk_mapping::swap(ruk_mapping& other) noexcept
{
    std::swap(start, other.start);
    std::swap(length, other.length);
    std::swap(view, other.view);
}

} // namespace kiv
