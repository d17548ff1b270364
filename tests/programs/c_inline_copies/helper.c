/* A unit with an inlined copy of twice alone. */
#define UNIT_OF_HELPER 1

#include "twice.h"

int helper(int n)
{
    return twice(n) + 1;
}
