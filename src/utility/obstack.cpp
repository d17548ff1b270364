#include "utility/obstack.h"

#include <sys/mman.h>

namespace kiv {
namespace {

// Chunks double, so that a small pool stays small and a large one seldom calls the allocator.
constexpr std::size_t first_chunk_size = 4096;
constexpr std::size_t largest_ordinary_chunk_size = 256 * 1024;

// A chunk of a few large pages, such as one that holds a section read whole, is worth placing in them: the kernel then
// takes one fault for each 2 MiB that is first touched, rather than one for each 4 KiB.
constexpr std::size_t large_page_size = 2 << 20;
constexpr std::size_t least_large_chunk_size = 2 * large_page_size;

std::uintptr_t round_up(std::uintptr_t size, std::size_t unit)
{
    return (size + unit - 1) / unit * unit;
}

// Only whole large pages: the part of one at the end would be wasted once the chunk is no longer the newest.
void advise_large_pages(std::byte* start, std::size_t size)
{
#ifdef MADV_HUGEPAGE
    ::madvise(start, size / large_page_size * large_page_size, MADV_HUGEPAGE);
#endif
}

} // namespace

bool obstack::chunk::contains(const void* object) const
{
    return reinterpret_cast<std::uintptr_t>(object) - reinterpret_cast<std::uintptr_t>(start) < size;
}

void* obstack::allocate_in_new_chunk(std::size_t size)
{
    const std::size_t chunk_size =
        std::max(size, std::clamp(limit_ * 2, first_chunk_size, largest_ordinary_chunk_size));
    // A large chunk starts on a large page; the storage before it is never touched.
    const std::size_t alignment = chunk_size < least_large_chunk_size ? 1 : large_page_size;
    auto storage = std::make_unique_for_overwrite<std::byte[]>(chunk_size + alignment - 1);
    auto* start = reinterpret_cast<std::byte*>(round_up(reinterpret_cast<std::uintptr_t>(storage.get()), alignment));
    if (alignment == large_page_size)
        advise_large_pages(start, chunk_size);
    chunks_.push_back({std::move(storage), start, chunk_size});
    resume_newest_chunk(size);
    return current_;
}

void obstack::resume_newest_chunk(std::size_t used)
{
    current_ = chunks_.back().start;
    limit_ = chunks_.back().size;
    used_ = used;
}

const char* obstack::copy_string(std::string_view text)
{
    char* copy = static_cast<char*>(allocate(text.size() + 1, 1));
    copy[text.copy(copy, text.size())] = '\0';
    return copy;
}

bool obstack::contains(const void* object) const
{
    return std::ranges::any_of(chunks_, [&](const chunk& candidate) { return candidate.contains(object); });
}

std::size_t obstack::memory_used() const
{
    std::size_t total = 0;
    for (const chunk& each : chunks_)
        total += each.size;
    return total;
}

void obstack::free_from(const void* object)
{
    if (!contains(object))
        std::abort();
    while (!chunks_.back().contains(object))
        chunks_.pop_back();
    resume_newest_chunk(static_cast<std::size_t>(static_cast<const std::byte*>(object) - chunks_.back().start));
}

void obstack::clear()
{
    if (chunks_.empty())
        return;
    chunks_.erase(chunks_.begin(), chunks_.end() - 1);
    resume_newest_chunk(0);
}

void obstack::swap(obstack& other) noexcept
{
    std::swap(chunks_, other.chunks_);
    std::swap(current_, other.current_);
    std::swap(used_, other.used_);
    std::swap(limit_, other.limit_);
}

} // namespace kiv
