// The auxiliary vector: what the system told the program about itself when it started it.
#pragma once

#include "common/basic_types.h"

#include <optional>

namespace kiv {

struct target_vector;

// The value of the first entry of that type; none when the target has no vector or the vector no such entry.
std::optional<core_addr> target_auxv_search(target_vector* target, core_addr type);

} // namespace kiv
