// A set of byte offsets, held as sorted ranges that neither overlap nor touch.
#pragma once

#include <algorithm>
#include <vector>

namespace kiv {

class byte_ranges {
public:
    struct range {
        int start;
        int end; // exclusive

        bool operator==(const range&) const = default;
    };

    bool empty() const { return ranges_.empty(); }

    void insert(int start, int end)
    {
        if (start >= end)
            return;
        auto first = std::ranges::lower_bound(ranges_, start, {}, &range::end);
        auto last = std::ranges::upper_bound(ranges_, end, {}, &range::start);
        if (first != last) {
            start = std::min(start, first->start);
            end = std::max(end, std::prev(last)->end);
        }
        ranges_.insert(ranges_.erase(first, last), {start, end});
    }

    bool overlaps(int start, int end) const
    {
        auto found = first_ending_after(start);
        return start < end && found != ranges_.end() && found->start < end;
    }

    // The parts that lie in a window, counted from the window's start.
    std::vector<range> window(int start, int end) const
    {
        std::vector<range> parts;
        for (auto at = first_ending_after(start); start < end && at != ranges_.end() && at->start < end; ++at)
            parts.push_back({std::max(at->start, start) - start, std::min(at->end, end) - start});
        return parts;
    }

private:
    std::vector<range>::const_iterator first_ending_after(int offset) const
    {
        return std::ranges::upper_bound(ranges_, offset, {}, &range::end);
    }

    std::vector<range> ranges_;
};

} // namespace kiv
