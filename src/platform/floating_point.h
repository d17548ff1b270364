// The processor's floating-point unit.
#pragma once

#include "platform/instruction.h"
#include "platform/platform.h"

#include <cstdint>

namespace kiv::platform {

// Executes an instruction of primary opcode 59 or 63. Answers false when there is no such instruction.
bool execute_floating_point(ExceptionContext& registers, instruction op);

// The conversions of single-precision loads and stores, which neither round nor quieten a NaN.
std::uint64_t single_to_double(std::uint32_t single);
std::uint32_t double_to_single(std::uint64_t bits);

} // namespace kiv::platform
