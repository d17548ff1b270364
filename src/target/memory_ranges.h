// Plain ranges of addresses.
#pragma once

#include "common/basic_types.h"

#include <vector>

namespace kiv {

struct mem_range {
    core_addr start = 0;
    int length = 0;

    bool operator==(const mem_range&) const = default;
};

// Ranges that only touch do not overlap.
bool mem_ranges_overlap(core_addr start1, longest length1, core_addr start2, longest length2);

// Sorts by start, and merges ranges that overlap or touch.
void normalize_mem_ranges(std::vector<mem_range>& ranges);

} // namespace kiv
