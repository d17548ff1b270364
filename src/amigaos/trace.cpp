// The numbers by which traces show records.
#include "amigaos/trace.h"

#include <map>

namespace kiv::amigaos {

std::uint32_t trace_number(const void* record)
{
    // Nothing is kept for output that is dropped.
    static std::map<const void*, std::uint32_t> numbers;
    if (!record || !platform::DebugOutputWanted())
        return 0;
    return numbers.try_emplace(record, static_cast<std::uint32_t>(numbers.size() + 1)).first->second;
}

} // namespace kiv::amigaos
