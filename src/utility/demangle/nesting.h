// The bound on recursion that keeps a hostile name from overflowing the stack.
#pragma once

namespace kiv {

// Counts one level of a recursive walk for as long as it lives.
class nesting_level {
public:
    static constexpr int limit = 1024;

    explicit nesting_level(int& depth) : depth_(++depth) {}
    ~nesting_level() { --depth_; }
    nesting_level(const nesting_level&) = delete;
    nesting_level& operator=(const nesting_level&) = delete;

    bool too_deep() const { return depth_ > limit; }

private:
    int& depth_;
};

} // namespace kiv
