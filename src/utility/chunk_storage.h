// The storage under the chunks of the pools. A chunk of a few large pages, such as one that holds a section read
// whole, is placed in them: the kernel then takes one fault for each 2 MiB that is first touched, rather than one for
// each 4 KiB. A chunk is given back with the size it was asked with, which tells how it was placed.
#pragma once

#include <cstddef>

namespace kiv {

// Fails as `new` does.
void* allocate_chunk_storage(std::size_t size);
// None when memory is short.
void* try_allocate_chunk_storage(std::size_t size) noexcept;
void free_chunk_storage(void* storage, std::size_t size) noexcept;

} // namespace kiv
