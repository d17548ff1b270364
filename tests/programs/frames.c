/* Call stacks: a short one, a very deep one, and ones that the program has damaged. */
#include "runtime.h"

#define NOINLINE __attribute__((noinline))

struct point {
    int x, y, z;
};

volatile int sink;

NOINLINE int g(int n)
{
    return sink = n + 1;
}

NOINLINE int f(int m, struct point where)
{
    int doubled = 2 * m;
    int got = g(doubled);
    return got + where.x;
}

NOINLINE void bottom(void)
{
    sink = 0;
}

NOINLINE int descend(int depth)
{
    if (depth == 0)
        bottom();
    else
        sink = descend(depth - 1);
    return depth;
}

int main(void)
{
    struct point where = {100, 200, 300};
    printf("%d\n", f(1, where));
    descend(10000);
    return 0;
}
