/* A function reached by a tail call from inlined code: it returns to the caller of the function that made the call. */
#include "runtime.h"

volatile int sink;

__attribute__((noinline)) int callee(int x)
{
    sink = x;
    return x * 2;
}

static inline __attribute__((always_inline)) int wrapper(int x)
{
    return callee(x + 1);
}

__attribute__((noinline)) int tailer(int x)
{
    return wrapper(x);
}

int main(void)
{
    int r = tailer(3);
    printf("%d\n", r);
    return 0;
}
