// Overlap and merging of plain address ranges.
#include "target/memory_ranges.h"

#include <algorithm>

namespace kiv {

bool mem_ranges_overlap(core_addr start1, longest length1, core_addr start2, longest length2)
{
    return std::max(start1, start2) < std::min(start1 + length1, start2 + length2);
}

void normalize_mem_ranges(std::vector<mem_range>& ranges)
{
    if (ranges.empty())
        return;
    std::ranges::stable_sort(ranges, {}, &mem_range::start);
    auto merged = ranges.begin();
    for (auto next = merged + 1; next != ranges.end(); ++next) {
        const longest distance = next->start - merged->start;
        if (distance <= merged->length)
            merged->length = std::max(merged->length, static_cast<int>(distance + next->length));
        else
            *++merged = *next;
    }
    ranges.erase(merged + 1, ranges.end());
}

} // namespace kiv
