// The debugger's own global allocator. What it throws on failure remembers how many bytes were asked for, so that the
// report of exhausted memory can name them.
#include "common/errors.h"
#include "utility/global_allocator.h"

namespace kiv {

void allocation_failed(std::size_t size)
{
    throw allocation_failure(size);
}

} // namespace kiv
