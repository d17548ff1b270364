/* For optimised builds: inlined calls, and variables that live in registers across calls. */
#include "runtime.h"

#define NOINLINE __attribute__((noinline))
#define INLINE static inline __attribute__((always_inline))

volatile int sink;
volatile int seed = 3;
volatile float real = 1.5f;

NOINLINE void leaf(void)
{
    sink = 1;
}

NOINLINE int busy(int n)
{
    /* All three values are needed after leaf returns, so they must survive the call. For n = 7 and
       seed 3 they are 10, 21 and 4, and the result is 38. */
    int a = n + seed, b = n * seed, c = n - seed;
    leaf();
    return a + b + c + seed;
}

NOINLINE int relay(void)
{
    return busy(7) + 1;
}

NOINLINE int keeper(void)
{
    /* Read before relay runs and used after it: 3 + 39 = 42. */
    int kept = seed;
    int more = relay();
    return kept + more;
}

INLINE void inner(int n)
{
    leaf();
    /* The stores after the calls, here and in outer, leave inlined code to return to. */
    sink = n;
}

INLINE void outer(int n)
{
    inner(n);
    sink = 2 * n;
}

NOINLINE int host(int n)
{
    relay();
    outer(n);
    return n + 1;
}

NOINLINE float halve(float x)
{
    return x * real;
}

int main(void)
{
    printf("%d\n", keeper());
    printf("%d\n", host(seed));
    /* Prints 2.25, since halve multiplies by real: 1.5 * 1.5. */
    printf("%.2f\n", halve(real));
    return 0;
}
