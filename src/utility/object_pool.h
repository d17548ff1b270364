// A pool of blocks carved from fixed chunks, freed all together or back to a given block: the memory of an open
// object file. Blocks are multiples of 8 bytes, so that no two requests share an address; a large one has a chunk of
// its own, which leaves the small chunk in use to the blocks after it.
#pragma once

#include "utility/pool_objects.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

namespace kiv {

class object_pool : public pool_objects<object_pool> {
public:
    static constexpr std::size_t small_chunk_size = 4064;
    static constexpr std::size_t least_big_block = 512; // from here a block has a chunk of its own
    static constexpr std::size_t alignment = 8;

    // Begins with one small chunk; fails as `new` does.
    object_pool();
    object_pool(object_pool&& other) noexcept { swap(other); }
    object_pool& operator=(object_pool other) noexcept
    {
        swap(other);
        return *this;
    }
    ~object_pool();

    // None when memory is short. A length of 0 is taken as 1.
    void* alloc(std::size_t length)
    {
        length = round_length(length);
        if (length <= left_) [[likely]] {
            std::byte* block = current_;
            current_ += length;
            left_ -= length;
            return block;
        }
        return alloc_chunk(length);
    }
    void* alloc_chunk(std::size_t length);
    std::size_t bytes_left() const { return left_; } // in the small chunk in use

    // Gives back `block` and every block allocated after it. A block that came from elsewhere ends the program.
    void free_block(const void* block);

    // Storage that fails with std::bad_alloc when memory is short, for the typed forms. Blocks are aligned to 8.
    void* allocate(std::size_t size, std::size_t wanted_alignment = alignment);

    // The copy has a terminating zero.
    const char* copy_string(std::string_view text);

private:
    // A chunk of small blocks has no saved pointer; a chunk of one big block saves the pool's current pointer of the
    // time it was made, which is where allocation resumes when the pool is freed back to that block.
    struct chunk_header {
        chunk_header* next; // older
        std::byte* saved;
        std::size_t size;
    };
    static constexpr std::size_t header_size = sizeof(chunk_header);

    static std::size_t round_length(std::size_t length)
    {
        return length == 0 ? alignment : length > SIZE_MAX - (alignment - 1) ? SIZE_MAX & ~(alignment - 1)
                                                                              : (length + alignment - 1) & ~(alignment - 1);
    }
    static std::byte* contents_of(chunk_header* chunk) { return reinterpret_cast<std::byte*>(chunk) + header_size; }
    static bool holds_small_block(const chunk_header* chunk, const void* block);

    chunk_header* push_chunk(std::size_t size, std::byte* saved);
    static void free_chunk(chunk_header* chunk);
    void swap(object_pool& other) noexcept;

    std::byte* current_ = nullptr;
    std::size_t left_ = 0; // in the current small chunk
    chunk_header* chunks_ = nullptr; // the newest first
};

// The same operations under the names the object-file library knows them by.
std::unique_ptr<object_pool> object_pool_create();
inline void* object_pool_alloc(object_pool& pool, std::size_t length)
{
    return pool.alloc(length);
}
inline void* object_pool_alloc_chunk(object_pool& pool, std::size_t length)
{
    return pool.alloc_chunk(length);
}
inline void object_pool_free_block(object_pool& pool, const void* block)
{
    pool.free_block(block);
}
inline void object_pool_free(std::unique_ptr<object_pool> pool)
{
    pool.reset();
}

} // namespace kiv
