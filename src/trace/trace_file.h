// Trace files: the size of the register block of a trace frame, which a live target that knows it also sets.
#pragma once

#include <cstdint>

namespace kiv {

// The bytes of the raw registers, in the order of their numbers; 0 when unknown.
extern std::uint32_t trace_register_block_size;

} // namespace kiv
