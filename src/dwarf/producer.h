// What the name of a unit's compiler tells of its habits.
#pragma once

#include <string_view>

namespace kiv {

// Its locations hold from a function's first instruction, and its call-frame information covers epilogues.
bool producer_describes_every_instruction(std::string_view producer);

// It leaves out accessibilities by the rule of DWARF 2, whatever version it writes.
bool producer_has_old_default_accessibility(std::string_view producer);

// It does not mark incomplete structures as declarations.
inline bool producer_is_intel(std::string_view producer)
{
    return producer.starts_with("Intel(R) C");
}

inline bool producer_is_ibm_opencl(std::string_view producer)
{
    return producer.find("IBM XL C for OpenCL") != std::string_view::npos;
}

} // namespace kiv
