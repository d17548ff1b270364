/* A recursive function that an optimising compiler gives a frame only on the path that recurses. */
#include "runtime.h"

volatile int sink;

__attribute__((noinline)) int depth(int n)
{
    int below = 0;
    if (n > 0)
        below = depth(n - 1);
    sink = below;
    return below + 1;
}

int main(void)
{
    int total = depth(3);
    return total - 4;
}
