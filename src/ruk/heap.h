// Blocks from the heap for what does not belong to one file. Each failure sets the error no_memory; a block comes
// back empty for a size of 0, and that is no failure.
#pragma once

#include "ruk/types.h"

#include <cstdint>
#include <memory>

namespace kiv {

struct ruk_heap_free {
    void operator()(void* block) const;
};
using ruk_heap_block = std::unique_ptr<byte[], ruk_heap_free>;

ruk_heap_block ruk_malloc(uint32_t size);
ruk_heap_block ruk_zmalloc(uint32_t size);
// An array whose size does not fit in 32 bits is refused.
ruk_heap_block ruk_malloc_array(uint32_t count, uint32_t size);
ruk_heap_block ruk_zmalloc_array(uint32_t count, uint32_t size);

// The block moved to one of SIZE bytes, keeping what fits; BLOCK is left empty then. On failure BLOCK keeps its
// bytes, except with ruk_realloc_or_free, which takes the block and lets it go.
ruk_heap_block ruk_realloc(ruk_heap_block& block, uint32_t size);
ruk_heap_block ruk_realloc_array(ruk_heap_block& block, uint32_t count, uint32_t size);
ruk_heap_block ruk_realloc_or_free(ruk_heap_block block, uint32_t size);

} // namespace kiv
