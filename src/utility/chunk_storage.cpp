#include "utility/chunk_storage.h"

#include <new>

#include <sys/mman.h>

namespace kiv {
namespace {

constexpr std::size_t large_page_size = 2 << 20;
constexpr std::size_t least_large_chunk_size = 2 * large_page_size;

bool is_large(std::size_t size)
{
    return size >= least_large_chunk_size;
}

// Only whole large pages: the part of one at the end would be wasted once the chunk is no longer the newest.
void* advise_large_pages(void* start, std::size_t size)
{
#ifdef MADV_HUGEPAGE
    if (start)
        ::madvise(start, size / large_page_size * large_page_size, MADV_HUGEPAGE);
#endif
    return start;
}

} // namespace

void* allocate_chunk_storage(std::size_t size)
{
    if (!is_large(size))
        return ::operator new(size);
    return advise_large_pages(::operator new(size, std::align_val_t{large_page_size}), size);
}

void* try_allocate_chunk_storage(std::size_t size) noexcept
{
    if (!is_large(size))
        return ::operator new(size, std::nothrow);
    return advise_large_pages(::operator new(size, std::align_val_t{large_page_size}, std::nothrow), size);
}

void free_chunk_storage(void* storage, std::size_t size) noexcept
{
    if (!is_large(size))
        ::operator delete(storage);
    else
        ::operator delete(storage, std::align_val_t{large_page_size});
}

} // namespace kiv
