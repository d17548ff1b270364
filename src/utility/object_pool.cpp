/*
 * Carves blocks off a small chunk by moving `current_` up and `left_` down, and keeps small and
 * big chunks in one list, newest first. A request that does not fit gets its own chunk when it is
 * big, and otherwise opens a new small chunk. Freeing back to a block relies on the order of that
 * list and on `saved`, which tells the two kinds of chunk apart.
 */
#include "utility/object_pool.h"

#include "utility/chunk_storage.h"

#include <cstdlib>
#include <cstring>

namespace kiv {
namespace {

std::uintptr_t address_of(const void* pointer)
{
    return reinterpret_cast<std::uintptr_t>(pointer);
}

} // namespace

object_pool::object_pool()
{
    chunk_header* first = push_chunk(small_chunk_size, nullptr);
    if (!first)
        throw std::bad_alloc();
    current_ = contents_of(first);
    left_ = small_chunk_size - header_size;
}

object_pool::~object_pool()
{
    // The header lies inside the chunk it describes, so `next` is read before the storage goes.
    while (chunk_header* chunk = chunks_) {
        chunks_ = chunk->next;
        free_chunk(chunk);
    }
}

std::unique_ptr<object_pool> object_pool_create()
{
    try {
        return std::make_unique<object_pool>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

object_pool::chunk_header* object_pool::push_chunk(std::size_t size, std::byte* saved)
{
    void* storage = try_allocate_chunk_storage(size);
    if (!storage)
        return nullptr;
    // `size` counts the header too, since free_chunk hands back the whole chunk by it.
    chunks_ = new (storage) chunk_header{.next = chunks_, .saved = saved, .size = size};
    return chunks_;
}

void object_pool::free_chunk(chunk_header* chunk)
{
    free_chunk_storage(chunk, chunk->size);
}

void* object_pool::alloc_chunk(std::size_t length)
{
    length = round_length(length);
    // A block of 512 bytes or more also lands here if it fits: with 600 bytes left, a request for
    // 514 rounds to 520 and leaves 80.
    if (length <= left_) {
        std::byte* block = current_;
        current_ += length;
        left_ -= length;
        return block;
    }
    if (length >= least_big_block) {
        // round_length saturates near SIZE_MAX, so adding the header could wrap to a tiny chunk
        // without this test.
        if (length > SIZE_MAX - header_size)
            return nullptr;
        chunk_header* big = push_chunk(length + header_size, current_);
        return big ? contents_of(big) : nullptr;
    }
    chunk_header* small = push_chunk(small_chunk_size, nullptr);
    if (!small)
        return nullptr;
    // What was left of the former small chunk is abandoned. The block fits the new one, being at
    // most 504 bytes here.
    current_ = contents_of(small) + length;
    left_ = small_chunk_size - header_size - length;
    return contents_of(small);
}

void* object_pool::allocate(std::size_t size, std::size_t wanted_alignment)
{
    if (wanted_alignment > alignment)
        std::abort(); // a type the pool cannot hold, which only a programming error asks for
    void* block = alloc(size);
    if (!block) [[unlikely]]
        throw std::bad_alloc();
    return block;
}

bool object_pool::holds_small_block(const chunk_header* chunk, const void* block)
{
    return address_of(chunk) < address_of(block) && address_of(block) < address_of(chunk) + small_chunk_size;
}

// The chunks newer than the one that holds the block are all given back, except big chunks that were made before the
// block: they hang between the small chunks, and their saved pointer tells when they were made.
void object_pool::free_block(const void* block)
{
    chunk_header* last_small_passed = nullptr;
    chunk_header* holder = chunks_;
    for (; holder; holder = holder->next) {
        if (holder->saved ? block == contents_of(holder) : holds_small_block(holder, block))
            break;
        if (!holder->saved)
            last_small_passed = holder;
    }
    if (!holder)
        std::abort();

    auto free_newest = [&] {
        chunk_header* chunk = chunks_;
        chunks_ = chunk->next;
        free_chunk(chunk);
    };
    if (!holder->saved) {
        if (last_small_passed) {
            const chunk_header* stop = last_small_passed->next;
            while (chunks_ != stop)
                free_newest();
        }
        // A big chunk whose saved pointer lies above the block was made after it. One that saved
        // the block's own address was made before it and stays, as do the chunks behind it.
        while (chunks_ != holder && address_of(chunks_->saved) > address_of(block))
            free_newest();
        current_ = static_cast<std::byte*>(const_cast<void*>(block));
        left_ = address_of(holder) + small_chunk_size - address_of(block);
        return;
    }

    // Copied out first, because the holder's header is released with it.
    std::byte* resume = holder->saved;
    while (chunks_ != holder)
        free_newest();
    free_newest();
    current_ = resume;
    chunk_header* small = chunks_;
    // `resume` points into the newest small chunk still listed, so the room is measured to that
    // chunk's end.
    while (small && small->saved)
        small = small->next;
    left_ = small ? address_of(small) + small_chunk_size - address_of(resume) : 0;
}

const char* object_pool::copy_string(std::string_view text)
{
    char* copy = static_cast<char*>(allocate(text.size() + 1));
    copy[text.copy(copy, text.size())] = '\0';
    return copy;
}

void object_pool::swap(object_pool& other) noexcept
{
    std::swap(current_, other.current_);
    std::swap(left_, other.left_);
    std::swap(chunks_, other.chunks_);
}

} // namespace kiv
