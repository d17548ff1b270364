/* A C99 inline function: the unit that declares it extern has its out-of-line copy, the others inline it. */
#pragma once

inline int twice(int n)
{
    return 2 * n;
}

int helper(int n);
