/*
 * Stacks objects in a chain of chunks linked from the newest to the oldest. The growing object
 * spans `object_base_` to `next_free_`; when it would pass `chunk_limit_`, obstack_new_chunk
 * copies it into a new chunk, where growth goes on. obstack_free walks the chain from the newest
 * chunk, releasing each until one contains the given address, and allocation resumes there. Chunks
 * come from the pool's own functions or the default storage and must return the same way, so a
 * pool is emptied before its functions change.
 */
#include "utility/obstack.h"

#include "utility/chunk_storage.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace kiv {
namespace {

std::uintptr_t address_of(const void* pointer)
{
    return reinterpret_cast<std::uintptr_t>(pointer);
}

// Sizes saturate, so that a request too large to be had fails in the allocator rather than wrapping.
std::size_t add_saturated(std::size_t a, std::size_t b)
{
    // Testing against the maximum less `b` avoids an addition that could itself overflow.
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

} // namespace

void obstack_default_failure_handler()
{
    std::fputs("memory exhausted\n", stderr);
    std::exit(1);
}

// One handler serves all pools; allocate_chunk calls it before it throws.
obstack_failure_handler obstack_alloc_failed_handler = obstack_default_failure_handler;

int obstack_begin(obstack& pool, std::size_t chunk_size, std::size_t alignment, obstack_chunk_allocator allocate,
                  obstack_chunk_freer free)
{
    // Old chunks must go back through the functions that are still set, so this comes before the
    // new ones are stored.
    obstack_free(pool, nullptr);
    pool.allocate_ = allocate;
    pool.free_ = free;
    pool.use_extra_argument_ = false;
    pool.begin(chunk_size, alignment);
    return 1;
}

int obstack_begin_with_arg(obstack& pool, std::size_t chunk_size, std::size_t alignment,
                           obstack_chunk_allocator_with_arg allocate, obstack_chunk_freer_with_arg free,
                           void* argument)
{
    obstack_free(pool, nullptr);
    pool.allocate_with_arg_ = allocate;
    pool.free_with_arg_ = free;
    pool.extra_argument_ = argument;
    pool.use_extra_argument_ = true;
    pool.begin(chunk_size, alignment);
    return 1;
}

// The first chunk is exactly the chunk size, unless that would not hold its own header.
void obstack::begin(std::size_t chunk_size, std::size_t alignment)
{
    // The mask works only for powers of two, so other alignments are rounded up: 12 becomes 16,
    // with mask 15.
    alignment_mask_ = (alignment == 0 ? default_alignment : std::bit_ceil(alignment)) - 1;
    chunk_size_ = std::max(chunk_size == 0 ? default_chunk_size : chunk_size, contents_offset());
    auto* first = new (allocate_chunk(chunk_size_))
        chunk_header{.limit = nullptr, .previous = nullptr};
    first->limit = reinterpret_cast<std::byte*>(first) + chunk_size_;
    chunk_ = first;
    chunk_limit_ = first->limit;
    object_base_ = next_free_ = contents_of(first);
    maybe_empty_object_ = false;
    allocation_failed_ = false;
}

// A new chunk has room for the object, the request and an eighth of the object more, so that an object that keeps
// growing is not copied at every step.
void obstack_new_chunk(obstack& pool, std::size_t length)
{
    using chunk_header = obstack::chunk_header;
    chunk_header* old_chunk = pool.chunk_;
    const std::size_t object_size = pool.object_size();
    // `needed` counts the header and the worst alignment padding, which the spare 100 bytes below
    // may not cover when the alignment is large.
    const std::size_t needed = add_saturated(pool.contents_offset(), add_saturated(object_size, length));
    // An object of 8000 bytes that asks for 1 more gets 8001 + 1000 + 100 = 9101 bytes; a small
    // one usually ends up with the pool's chunk size.
    std::size_t new_size = add_saturated(add_saturated(object_size, length), object_size / 8 + 100);
    new_size = std::max({new_size, pool.chunk_size_, needed});

    // If this throws, the chain and the growing object are still as they were.
    auto* fresh = new (pool.allocate_chunk(new_size)) chunk_header{.limit = nullptr, .previous = old_chunk};
    fresh->limit = reinterpret_cast<std::byte*>(fresh) + new_size;
    pool.chunk_ = fresh;
    pool.chunk_limit_ = fresh->limit;

    std::byte* contents = pool.contents_of(fresh);
    if (object_size != 0)
        std::memcpy(contents, pool.object_base_, object_size);
    // An old chunk whose only object was this one holds nothing any more.
    if (old_chunk && pool.object_base_ == pool.contents_of(old_chunk) && !pool.maybe_empty_object_) {
        // The old chunk is unlinked and released only after the copy above. If an empty object may
        // have been finished at the same address, the chunk is kept, because that address was
        // handed out.
        fresh->previous = old_chunk->previous;
        pool.free_chunk(old_chunk);
    }
    pool.object_base_ = contents;
    pool.next_free_ = contents + object_size;
    pool.maybe_empty_object_ = false;
}

bool obstack_contains(const obstack& pool, const void* pointer)
{
    // The upper bound is inclusive because an empty object can sit exactly at a chunk's end. Null
    // lies above no chunk, so the answer for it is false.
    for (const obstack::chunk_header* chunk = pool.chunk_; chunk; chunk = chunk->previous)
        if (address_of(chunk) < address_of(pointer) && address_of(chunk->limit) >= address_of(pointer))
            return true;
    return false;
}

void obstack_free(obstack& pool, const void* object)
{
    obstack::chunk_header* chunk = pool.chunk_;
    // A null object matches no chunk, so the loop empties the whole chain.
    while (chunk && !(address_of(chunk) < address_of(object) && address_of(chunk->limit) >= address_of(object))) {
        obstack::chunk_header* previous = chunk->previous;
        pool.free_chunk(chunk);
        chunk = previous;
        // Nothing records whether an older chunk holds a finished empty object, so it is assumed
        // to.
        pool.maybe_empty_object_ = true;
    }
    if (chunk) {
        pool.chunk_ = chunk;
        // An object still being built is dropped as well: base and free pointer both return to
        // `object`.
        pool.object_base_ = pool.next_free_ = static_cast<std::byte*>(const_cast<void*>(object));
        pool.chunk_limit_ = chunk->limit;
        return;
    }
    if (object)
        std::abort();
    // Everything is given back; the next request begins the pool again with the same chunk size and allocator.
    pool.chunk_ = nullptr;
    // With these null, room() is 0 and the next growth goes to obstack_new_chunk.
    pool.object_base_ = pool.next_free_ = pool.chunk_limit_ = nullptr;
}

std::size_t obstack_memory_used(const obstack& pool)
{
    std::size_t total = 0;
    for (const obstack::chunk_header* chunk = pool.chunk_; chunk; chunk = chunk->previous)
        total += static_cast<std::size_t>(chunk->limit - reinterpret_cast<const std::byte*>(chunk));
    return total;
}

// The first object of a chunk starts after the header, at the pool's alignment.
std::size_t obstack::contents_offset() const
{
    // An upper bound, used for sizing; contents_of finds the real start, which depends on the
    // chunk's address.
    return sizeof(chunk_header) + alignment_mask_;
}

std::byte* obstack::contents_of(chunk_header* chunk) const
{
    auto* after_header = reinterpret_cast<std::byte*>(chunk) + sizeof(chunk_header);
    // Negating and masking gives the distance to the next multiple: with mask 15, an address
    // ending in 0x18 needs 8 bytes more.
    return after_header + (-address_of(after_header) & alignment_mask_);
}

void* obstack::allocate_chunk(std::size_t size)
{
    void* chunk = use_extra_argument_ ? allocate_with_arg_(extra_argument_, size)
                  : allocate_           ? allocate_(size)
                                        : allocate_chunk_storage(size);
    if (!chunk) [[unlikely]] {
        allocation_failed_ = true;
        // The handler may end the program or throw; if it returns, the exception below still stops
        // the caller from using a null chunk.
        obstack_alloc_failed_handler();
        throw std::bad_alloc();
    }
    return chunk;
}

void obstack::free_chunk(chunk_header* chunk)
{
    if (use_extra_argument_)
        free_with_arg_(extra_argument_, chunk);
    else if (free_)
        free_(chunk);
    else
        free_chunk_storage(chunk, static_cast<std::size_t>(chunk->limit - reinterpret_cast<std::byte*>(chunk)));
}

// A stricter alignment than the pool's is reached by padding before the object; the padding is part of no object.
void* obstack::allocate_slowly(std::size_t size, std::size_t alignment)
{
    if (alignment > alignment_mask_ + 1) {
        // Room for the largest possible padding is made first, since a change of chunk moves
        // `next_free_` and the padding depends on its final address. For alignment 64, an address
        // ending in 0x10 is padded by 48.
        make_room(add_saturated(size, alignment - 1));
        const std::size_t padding = -address_of(next_free_) & (alignment - 1);
        next_free_ += padding;
        object_base_ = next_free_;
    }
    // Also reached by blocks that lack room and by size 0, whose `padded - 1` wraps in allocate;
    // finish then notes the empty object.
    return alloc(size);
}

const char* obstack::copy_string(std::string_view text)
{
    // Alignment 1 is never stricter than the pool's, so no padding goes before the text.
    char* copy = static_cast<char*>(allocate(text.size() + 1, 1));
    copy[text.copy(copy, text.size())] = '\0';
    return copy;
}

void obstack::clear()
{
    chunk_header* oldest = chunk_;
    if (!oldest)
        return;
    while (oldest->previous)
        oldest = oldest->previous;
    // The start of the oldest chunk's contents lies within that chunk, so obstack_free releases
    // the newer ones and stops there.
    obstack_free(*this, contents_of(oldest));
}

void obstack::swap(obstack& other) noexcept
{
    // The functions and their argument travel with the chunks, which must be released by them. A
    // pool moved from is left with the default settings and no chunk.
    std::swap(chunk_size_, other.chunk_size_);
    std::swap(chunk_, other.chunk_);
    std::swap(object_base_, other.object_base_);
    std::swap(next_free_, other.next_free_);
    std::swap(chunk_limit_, other.chunk_limit_);
    std::swap(alignment_mask_, other.alignment_mask_);
    std::swap(allocate_, other.allocate_);
    std::swap(free_, other.free_);
    std::swap(allocate_with_arg_, other.allocate_with_arg_);
    std::swap(free_with_arg_, other.free_with_arg_);
    std::swap(extra_argument_, other.extra_argument_);
    std::swap(use_extra_argument_, other.use_extra_argument_);
    std::swap(maybe_empty_object_, other.maybe_empty_object_);
    std::swap(allocation_failed_, other.allocation_failed_);
}

} // namespace kiv
