#include "common/stack_guard.h"

#include "common/errors.h"

#include <algorithm>
#include <sys/resource.h>

namespace kiv {
namespace {

std::uintptr_t stack_position()
{
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

// The stack grows downwards from about here. Half of it is kept in reserve for the environment, which lies at its top,
// and for whatever the deepest level still calls.
std::uintptr_t find_lowest_safe_position()
{
    constexpr rlim_t largest_assumed_size = 64 << 20;
    rlimit limit{.rlim_cur = 1 << 20};
    getrlimit(RLIMIT_STACK, &limit);
    return stack_position() - std::min(limit.rlim_cur, largest_assumed_size) / 2;
}

const std::uintptr_t lowest_safe_position = find_lowest_safe_position();

} // namespace

bool host_stack_is_low()
{
    return stack_position() < lowest_safe_position;
}

void check_host_stack()
{
    if (host_stack_is_low())
        throw_formatted_error("Nesting too deep.");
}

} // namespace kiv
