// Moving registers between a task's exception context and the register cache.
#pragma once

#include "platform/platform.h"

namespace kiv {
struct regcache;
}

namespace kiv::amigaos {

// A number of -1 means all. A register that the context does not have reads as unavailable and is not stored.
void supply_registers(const platform::ExceptionContext& context, regcache* cache, int regno);
void collect_registers(platform::ExceptionContext& context, const regcache* cache, int regno);

} // namespace kiv::amigaos
