// Heap blocks that report their failure through the library's error code.
#include "ruk/heap.h"

#include "ruk/error.h"

#include <cstdlib>
#include <optional>

namespace kiv {
namespace {

// The product is computed wide only when an operand could make it overflow.
std::optional<uint32_t> array_size(uint32_t count, uint32_t size)
{
    if (count < 0x10000 && size < 0x10000)
        return count * size;
    const uint64_t total = uint64_t{count} * size;
    if (total >> 32)
        return std::nullopt;
    return static_cast<uint32_t>(total);
}

ruk_heap_block refused()
{
    ruk_set_error(ruk_error_type::no_memory);
    return nullptr;
}

} // namespace

void ruk_heap_free::operator()(void* block) const
{
    std::free(block);
}

ruk_heap_block ruk_malloc(uint32_t size)
{
    if (size == 0)
        return nullptr;
    ruk_heap_block block(static_cast<byte*>(std::malloc(size)));
    return block ? std::move(block) : refused();
}

ruk_heap_block ruk_zmalloc(uint32_t size)
{
    if (size == 0)
        return nullptr;
    ruk_heap_block block(static_cast<byte*>(std::calloc(1, size)));
    return block ? std::move(block) : refused();
}

ruk_heap_block ruk_malloc_array(uint32_t count, uint32_t size)
{
    const std::optional<uint32_t> total = array_size(count, size);
    return total ? ruk_malloc(*total) : refused();
}

ruk_heap_block ruk_zmalloc_array(uint32_t count, uint32_t size)
{
    const std::optional<uint32_t> total = array_size(count, size);
    return total ? ruk_zmalloc(*total) : refused();
}

ruk_heap_block ruk_realloc(ruk_heap_block& block, uint32_t size)
{
    if (!block)
        return ruk_malloc(size);
    if (size == 0) {
        block.reset();
        return nullptr;
    }
    ruk_heap_block moved(static_cast<byte*>(std::realloc(block.get(), size)));
    if (!moved)
        return refused();
    static_cast<void>(block.release());
    return moved;
}

ruk_heap_block ruk_realloc_array(ruk_heap_block& block, uint32_t count, uint32_t size)
{
    const std::optional<uint32_t> total = array_size(count, size);
    return total ? ruk_realloc(block, *total) : refused();
}

ruk_heap_block ruk_realloc_or_free(ruk_heap_block block, uint32_t size)
{
    return ruk_realloc(block, size);
}

} // namespace kiv
