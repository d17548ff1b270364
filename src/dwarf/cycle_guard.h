// Ends the walk along a chain of links that a file has tied into a loop.
#pragma once

#include <cstddef>

namespace kiv {

// It remembers one node, and moves on to a newer one at doubling intervals, so it needs no storage.
class cycle_guard {
public:
    // To be told of each node in turn. Answers true once the walk is known to be going round.
    bool revisits(const void* node)
    {
        if (node == remembered_)
            return true;
        // At each power of two; counting the bits may take a call, and this is asked at every link of every chain.
        ++steps_;
        if ((steps_ & (steps_ - 1)) == 0)
            remembered_ = node;
        return false;
    }

private:
    const void* remembered_ = nullptr;
    std::size_t steps_ = 0;
};

} // namespace kiv
