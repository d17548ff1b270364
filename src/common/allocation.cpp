// The debugger's own global allocator. It is the library's ordinary one but for what it throws on failure: an
// exception that remembers how many bytes were asked for, so that the report of exhausted memory can name them.
// Every form that does not ask for an alignment is here, new and delete together, so that each block is given back
// to the allocator that gave it out.
#include "common/errors.h"

#include <cstdlib>
#include <new>

namespace kiv {
namespace {

void* allocate(std::size_t size)
{
    if (size == 0)
        size = 1;
    while (true) {
        if (void* block = std::malloc(size))
            return block;
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw allocation_failure(size);
        handler();
    }
}

void* allocate_or_null(std::size_t size) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace
} // namespace kiv

void* operator new(std::size_t size)
{
    return kiv::allocate(size);
}

void* operator new[](std::size_t size)
{
    return kiv::allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return kiv::allocate_or_null(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return kiv::allocate_or_null(size);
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
