// The integers in which the debugger speaks of the target.
#pragma once

#include "utility/byte_order.h"

#include <cstdint>

namespace kiv {

// A target address. Arithmetic on it wraps, as the processor's does.
using core_addr = std::uint32_t;

// Wide enough for any integer of the target.
using longest = std::int64_t;
using ulongest = std::uint64_t;
// For counts and sizes that can pass 64 bits, such as the 2^64 elements between the bounds -2^63 and 2^63 - 1.
__extension__ using wide_integer = __int128;

// One past the highest address: memory that reaches it would wrap round to address 0.
constexpr ulongest address_space_end = ulongest{1} << (8 * sizeof(core_addr));

} // namespace kiv
