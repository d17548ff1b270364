// The global allocator of a test program over the object-file library, kept so that a failed allocation throws
// std::bad_alloc in a sanitized build as well. The library answers a failed allocation with an error of its own, and
// the tests must see that answer in both builds.
#include "utility/global_allocator.h"

namespace kiv {

void allocation_failed(std::size_t)
{
    throw std::bad_alloc();
}

} // namespace kiv
