// Inline functions that both units use. The linker keeps one copy of helper, and the other unit's copy, with the
// copy of one inlined into it, is dropped.
#pragma once

namespace ext {

inline __attribute__((always_inline)) int one(int x)
{
    return x + 1;
}

inline int helper(int x)
{
    return one(x) * 2;
}

} // namespace ext

int fa(int x);
