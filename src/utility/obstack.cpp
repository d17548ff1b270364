#include "utility/obstack.h"

namespace kiv {
namespace {

// Chunks double, so that a small pool stays small and a large one seldom calls the allocator.
constexpr std::size_t first_chunk_size = 4096;
constexpr std::size_t largest_ordinary_chunk_size = 256 * 1024;

} // namespace

bool obstack::chunk::contains(const void* object) const
{
    return reinterpret_cast<std::uintptr_t>(object) - reinterpret_cast<std::uintptr_t>(storage.get()) < size;
}

void* obstack::allocate_in_new_chunk(std::size_t size)
{
    const std::size_t chunk_size =
        std::max(size, std::clamp(limit_ * 2, first_chunk_size, largest_ordinary_chunk_size));
    chunks_.push_back({std::make_unique_for_overwrite<std::byte[]>(chunk_size), chunk_size});
    resume_newest_chunk(size);
    return current_;
}

void obstack::resume_newest_chunk(std::size_t used)
{
    current_ = chunks_.back().storage.get();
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
    resume_newest_chunk(static_cast<std::size_t>(static_cast<const std::byte*>(object) - chunks_.back().storage.get()));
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
