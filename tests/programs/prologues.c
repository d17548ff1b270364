/* Functions whose frames are built in every way that the compilers know. */
#include "runtime.h"

/* Without this an optimiser could merge these functions into their callers, and their frames would
   vanish. */
#define NOINLINE __attribute__((noinline))

volatile int sink;
volatile double real = 1.25;
int (*volatile indirect)(int);

NOINLINE int leaf(int n)
{
    return sink = n + 0x12340000;
}

NOINLINE int leaf_with_frame(int n)
{
    /* Being volatile, the array must live in memory, so this function needs stack space although
       it calls nothing. */
    volatile int slots[4] = {n};
    return slots[0];
}

/* Optimised, it builds its frame only after the test. */
NOINLINE int recursive(int n)
{
    if (n < 2)
        return n;
    return recursive(n - 1) ^ (recursive(n - 2) + sink);
}

NOINLINE int early_exit(int n)
{
    if (n == 0)
        return 0;
    return leaf(n) + leaf(n + 1) + n;
}

NOINLINE int many_registers(int n)
{
    /* The values a to f are needed after later calls, so they must be kept in saved registers or
       on the stack. */
    int a = leaf(n), b = leaf(a), c = leaf(b), d = leaf(c), e = leaf(d), f = leaf(e), g = leaf(f);
    return a * b + c * d + e * f + g * n;
}

NOINLINE int floating(int n)
{
    /* Both products' factors must survive the call of leaf, which calls for saving floating-point
       values. */
    double a = real, b = real * n;
    leaf(n);
    return (int)(a * b);
}

NOINLINE int large_frame(int n)
{
    /* The frame is larger than a signed 16-bit displacement reaches (32767), so one short stack
       adjustment cannot make it. n must index within the block. */
    volatile char block[70000];
    block[n] = 1;
    return leaf(n) + block[n] + n;
}

NOINLINE int growing_frame(int n)
{
    /* The size is known only at run time. n must be at least 1, as the first byte is written. */
    volatile char* block = __builtin_alloca(n);
    block[0] = 1;
    return leaf(n) + block[0];
}

NOINLINE int tail_caller(int n)
{
    /* Nothing remains to be done after this call, so an optimiser may turn it into a jump that
       drops this frame first. */
    return early_exit(leaf(n));
}

NOINLINE int chooser(int n)
{
    switch (n) {
    case 0: return leaf(3) + 1;
    case 1: return leaf_with_frame(5) + 2;
    case 2: return indirect(7) + 3;
    case 3: return early_exit(0) + 4;
    case 4: return tail_caller(n) + 5;
    case 5: return floating(n) + 6;
    default: return 0;
    }
}

int main(void)
{
    int total = recursive(4) + large_frame(3) + growing_frame(40);
    /* Must come before the loop, since chooser(2) calls through this pointer, which is null until
       now. */
    indirect = many_registers;
    for (int i = 0; i < 7; i++)
        total += chooser(i);
    sink = total;
    return 0;
}
