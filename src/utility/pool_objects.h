// The typed allocations of a pool, made of the pool's own `allocate(size, alignment)`, which answers storage or
// throws std::bad_alloc. Pools run no destructors, so only what needs none is made in them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace kiv {

template <class Pool>
class pool_objects {
public:
    // With no arguments the object is value-initialised, so plain members are zero.
    template <class T, class... Args>
    T* make(Args&&... args)
    {
        static_assert(std::is_trivially_destructible_v<T>, "a pool runs no destructors");
        return new (pool().allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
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

private:
    Pool& pool() { return static_cast<Pool&>(*this); }

    template <class T>
    T* allocate_array(std::size_t count)
    {
        static_assert(std::is_trivially_destructible_v<T>, "a pool runs no destructors");
        // A count that overflows asks for more than can be had, and fails as such.
        return static_cast<T*>(pool().allocate(std::min(count, PTRDIFF_MAX / sizeof(T)) * sizeof(T), alignof(T)));
    }
};

} // namespace kiv
