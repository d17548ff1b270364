// A stack of objects in chained chunks, for objects that are many and die together. The object at the top may grow
// a byte or a word at a time before it is finished; everything allocated after a given object can be given back in
// one call, and nothing is destroyed singly. The common paths are a pointer bump and one bound test; only a change of
// chunk is out of line.
#pragma once

#include "utility/pool_objects.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

namespace kiv {

// Called when a chunk allocator gives nothing. The default writes "memory exhausted" on the standard error and ends
// the program with status 1. The default allocator reports exhaustion itself and never gets here; should a handler
// return, the request fails with std::bad_alloc.
using obstack_failure_handler = void (*)();
[[noreturn]] void obstack_default_failure_handler();
extern obstack_failure_handler obstack_alloc_failed_handler;

class obstack;

using obstack_chunk_allocator = void* (*)(std::size_t size);
using obstack_chunk_freer = void (*)(void* chunk);
using obstack_chunk_allocator_with_arg = void* (*)(void* argument, std::size_t size);
using obstack_chunk_freer_with_arg = void (*)(void* argument, void* chunk);

// A chunk size of 0 means 4072 bytes, an alignment of 0 means 8. The allocators are those of the debugger unless
// given. Each answers 1.
int obstack_begin(obstack& pool, std::size_t chunk_size, std::size_t alignment,
                  obstack_chunk_allocator allocate = nullptr, obstack_chunk_freer free = nullptr);
int obstack_begin_with_arg(obstack& pool, std::size_t chunk_size, std::size_t alignment,
                           obstack_chunk_allocator_with_arg allocate, obstack_chunk_freer_with_arg free,
                           void* argument);
// Moves the growing object to a chunk with room for `length` bytes more.
void obstack_new_chunk(obstack& pool, std::size_t length);
bool obstack_contains(const obstack& pool, const void* pointer);
// Gives back `object` and everything allocated after it; with no object, everything. An object that came from
// another pool ends the program.
void obstack_free(obstack& pool, const void* object);
std::size_t obstack_memory_used(const obstack& pool);

class obstack : public pool_objects<obstack> {
public:
    static constexpr std::size_t default_chunk_size = 4072; // a chunk and the allocator's own words fill a page
    static constexpr std::size_t default_alignment = 8;
    // For a pool that takes in the records of a whole file or unit: fewer trips to the allocator.
    static constexpr std::size_t bulk_chunk_size = 32 * 1024 - 32;

    // Begun with the default chunk size, alignment and allocator; the first chunk is made when it is first needed.
    obstack() = default;
    obstack(std::size_t chunk_size, std::size_t alignment) { obstack_begin(*this, chunk_size, alignment); }
    obstack(obstack&& other) noexcept { swap(other); }
    obstack& operator=(obstack other) noexcept
    {
        swap(other);
        return *this;
    }
    ~obstack() { obstack_free(*this, nullptr); }

    // The object being built. A chunk change moves it, so its address is known only once it is finished.
    void grow(const void* bytes, std::size_t length)
    {
        make_room(length);
        if (length != 0)
            std::memcpy(next_free_, bytes, length);
        next_free_ += length;
    }
    void grow(std::string_view text) { grow(text.data(), text.size()); }
    void grow1(char byte)
    {
        make_room(1);
        *next_free_++ = static_cast<std::byte>(byte);
    }
    void ptr_grow(const void* pointer) { grow(&pointer, sizeof pointer); }
    void int_grow(int number) { grow(&number, sizeof number); }
    void blank(std::size_t length)
    {
        make_room(length);
        next_free_ += length;
    }

    // Ends the object and answers its address. The next object starts at the pool's alignment.
    void* finish()
    {
        if (!chunk_) [[unlikely]]
            obstack_new_chunk(*this, 0);
        std::byte* object = object_base_;
        if (next_free_ == object)
            maybe_empty_object_ = true;
        const std::size_t padding = -reinterpret_cast<std::uintptr_t>(next_free_) & alignment_mask_;
        next_free_ += std::min(padding, room());
        object_base_ = next_free_;
        return object;
    }
    void* alloc(std::size_t length)
    {
        blank(length);
        return finish();
    }
    void* copy(const void* bytes, std::size_t length)
    {
        grow(bytes, length);
        return finish();
    }

    void* base() const { return object_base_; }
    void* next_free() const { return next_free_; }
    std::size_t object_size() const { return static_cast<std::size_t>(next_free_ - object_base_); }
    std::size_t room() const { return static_cast<std::size_t>(chunk_limit_ - next_free_); }
    std::size_t alignment() const { return alignment_mask_ + 1; }

    // Uninitialised storage for a new object, while none is growing. The alignment is a power of two. This is alloc,
    // but for a stricter alignment, with a shorter path for a block that fits: the start of the object is already
    // aligned, so that its end needs only rounding.
    void* allocate(std::size_t size, std::size_t alignment = alignof(std::max_align_t))
    {
        const std::size_t padded = (size + alignment_mask_) & ~alignment_mask_;
        if (alignment > alignment_mask_ + 1 || padded - 1 >= room()) [[unlikely]]
            return allocate_slowly(size, alignment);
        std::byte* object = next_free_;
        next_free_ += padded;
        object_base_ = next_free_;
        return object;
    }

    // The copy has a terminating zero.
    const char* copy_string(std::string_view text);

    bool contains(const void* object) const { return obstack_contains(*this, object); }
    std::size_t memory_used() const { return obstack_memory_used(*this); }
    void free_from(const void* object) { obstack_free(*this, object); }

    // Gives back everything but the oldest chunk, since a pool that is cleared is about to be filled again.
    void clear();

private:
    friend int obstack_begin(obstack&, std::size_t, std::size_t, obstack_chunk_allocator, obstack_chunk_freer);
    friend int obstack_begin_with_arg(obstack&, std::size_t, std::size_t, obstack_chunk_allocator_with_arg,
                                      obstack_chunk_freer_with_arg, void*);
    friend void obstack_new_chunk(obstack&, std::size_t);
    friend bool obstack_contains(const obstack&, const void*);
    friend void obstack_free(obstack&, const void*);
    friend std::size_t obstack_memory_used(const obstack&);

    // At the start of every chunk; the first object of the chunk follows it.
    struct chunk_header {
        std::byte* limit; // the end of this chunk
        chunk_header* previous;
    };

    void make_room(std::size_t length)
    {
        if (room() < length) [[unlikely]]
            obstack_new_chunk(*this, length);
    }

    void* allocate_slowly(std::size_t size, std::size_t alignment);
    std::byte* contents_of(chunk_header* chunk) const;
    std::size_t contents_offset() const; // at most, from the start of a chunk
    void* allocate_chunk(std::size_t size);
    void free_chunk(chunk_header* chunk);
    void begin(std::size_t chunk_size, std::size_t alignment);
    void swap(obstack& other) noexcept;

    std::size_t chunk_size_ = default_chunk_size;
    chunk_header* chunk_ = nullptr; // the newest
    std::byte* object_base_ = nullptr;
    std::byte* next_free_ = nullptr;
    std::byte* chunk_limit_ = nullptr;
    std::uintptr_t alignment_mask_ = default_alignment - 1;
    obstack_chunk_allocator allocate_ = nullptr; // none: the debugger's allocator
    obstack_chunk_freer free_ = nullptr;
    obstack_chunk_allocator_with_arg allocate_with_arg_ = nullptr;
    obstack_chunk_freer_with_arg free_with_arg_ = nullptr;
    void* extra_argument_ = nullptr;
    bool use_extra_argument_ = false;
    bool maybe_empty_object_ = false; // an empty object was finished, so the newest chunk may hold its address
    bool allocation_failed_ = false;
};

} // namespace kiv
