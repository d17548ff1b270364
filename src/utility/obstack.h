// A pool for objects that are many and die together: allocation is a pointer bump, and nothing is destroyed singly.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kiv {

class obstack {
public:
    obstack() = default;
    obstack(obstack&& other) noexcept { swap(other); }
    obstack& operator=(obstack other) noexcept
    {
        swap(other);
        return *this;
    }

    // Uninitialised storage. The alignment is a power of two, at most that of `new`.
    void* allocate(std::size_t size, std::size_t alignment = alignof(std::max_align_t))
    {
        const std::size_t start = (used_ + alignment - 1) & ~(alignment - 1);
        if (start >= limit_ || size > limit_ - start) [[unlikely]]
            return allocate_in_new_chunk(size);
        used_ = start + size;
        return current_ + start;
    }

    // With no arguments the object is value-initialised, so plain members are zero.
    template <class T, class... Args>
    T* make(Args&&... args)
    {
        static_assert(std::is_trivially_destructible_v<T>, "a pool runs no destructors");
        return new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    }

    template <class T>
    std::span<T> make_array(std::size_t count)
    {
        T* elements = allocate_array<T>(count);
        std::uninitialized_value_construct_n(elements, count);
        return {elements, count};
    }

    // Takes a vector, span or array.
    template <class Range, class T = std::remove_cvref_t<decltype(*std::declval<const Range&>().begin())>>
    std::span<T> copy_array(const Range& range)
    {
        T* elements = allocate_array<T>(range.size());
        std::uninitialized_copy(range.begin(), range.end(), elements);
        return {elements, range.size()};
    }

    // The copy has a terminating zero.
    const char* copy_string(std::string_view text);

    bool contains(const void* object) const;
    std::size_t memory_used() const;

    // Gives back `object`, which came from this pool, and everything allocated after it.
    void free_from(const void* object);

    // Gives back everything. The newest chunk is kept, since a pool that is cleared is about to be filled again.
    void clear();

private:
    struct chunk {
        std::unique_ptr<std::byte[]> storage;
        std::byte* start; // in storage
        std::size_t size;

        bool contains(const void* object) const;
    };

    template <class T>
    T* allocate_array(std::size_t count)
    {
        static_assert(std::is_trivially_destructible_v<T>, "a pool runs no destructors");
        // A count that overflows asks for more than can be had, and fails as such.
        return static_cast<T*>(allocate(std::min(count, PTRDIFF_MAX / sizeof(T)) * sizeof(T), alignof(T)));
    }

    void* allocate_in_new_chunk(std::size_t size);
    void resume_newest_chunk(std::size_t used);
    void swap(obstack& other) noexcept;

    std::vector<chunk> chunks_;
    std::byte* current_ = nullptr;
    std::size_t used_ = 0;
    std::size_t limit_ = 0;
};

// What the object-file library calls the pool of an open file.
using object_pool = obstack;

} // namespace kiv
