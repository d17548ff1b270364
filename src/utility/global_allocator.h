// A program's global allocator: the library's ordinary one, on malloc, but for what a failed allocation throws. The
// debugger throws an exception that names the size it was asked for; a sanitized build's own operator new would end
// the process instead of throwing at all. Every form that does not ask for an alignment is here, new and delete
// together, so that each block is given back to the allocator that gave it out.
//
// This header defines those forms rather than declaring them: the one file of a program that chooses its allocator
// includes it and defines allocation_failed, and no other file does.
#pragma once

#include <cstdlib>
#include <new>

namespace kiv {

// Throws what the program throws when the heap has no room for SIZE bytes: std::bad_alloc or a kind of it, which the
// forms that answer null catch.
[[noreturn]] void allocation_failed(std::size_t size);

namespace global_allocator {

inline void* allocate(std::size_t size)
{
    if (size == 0)
        size = 1;
    while (true) {
        if (void* block = std::malloc(size))
            return block;
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            allocation_failed(size);
        handler();
    }
}

inline void* allocate_or_null(std::size_t size) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace global_allocator
} // namespace kiv

void* operator new(std::size_t size)
{
    return kiv::global_allocator::allocate(size);
}

void* operator new[](std::size_t size)
{
    return kiv::global_allocator::allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return kiv::global_allocator::allocate_or_null(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return kiv::global_allocator::allocate_or_null(size);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
