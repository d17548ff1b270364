/* Stacks that mix inlined and real frames: inlined code above one, two and three real frames, above a recursion,
   inlined into inlined code, and a tail call. Every path ends in leaf. */
#include "runtime.h"

#define NOINLINE __attribute__((noinline))
#define INLINE static inline __attribute__((always_inline))

/* Storing here after a call keeps that call from being a tail call, so the caller's frame stays on
   the stack while the callee runs. */
volatile int sink;
/* Volatile, so that the results cannot be computed at compile time. */
volatile int seed = 1;
volatile int mark;

NOINLINE int leaf(int n)
{
    sink = n;
    return n + seed;
}

/* With seed 1, leaf gives n + 2 and this gives n + 3. */
NOINLINE int middle(int n)
{
    int r = leaf(n + 1);
    sink = r;
    return r + 1;
}

NOINLINE int upper(int n)
{
    int r = middle(n + 1);
    sink = r;
    return r + 2;
}

/* For n = 3 there are three frames of this function above main's side of the stack when leaf(1)
   runs; the result is 2 + 1 + 1 = 4. */
NOINLINE int recurse(int n)
{
    if (n > 1) {
        int r = recurse(n - 1);
        sink = r;
        return r + 1;
    }
    return leaf(n);
}

NOINLINE void settle(void)
{
    sink = 0;
}

INLINE void above_one(int n)
{
    sink = leaf(n);
    /* Each inlined function stores a mark of its own after its call, so there is code that belongs
       to it at the return. */
    mark = 11;
}

INLINE void above_two(int n)
{
    sink = middle(n);
    mark = 12;
}

INLINE void above_three(int n)
{
    sink = upper(n);
    mark = 13;
}

INLINE void above_recursion(int n)
{
    sink = recurse(n);
    mark = 14;
}

INLINE void inner_level(int n)
{
    sink = middle(n);
    mark = 15;
}

INLINE void outer_level(int n)
{
    /* Two inlined levels share the real frame of host here, with middle and leaf called from it. */
    inner_level(n);
    mark = 16;
}

NOINLINE void host(int n)
{
    above_one(n);
    mark = 1;
    outer_level(n);
    mark = 2;
    above_two(n);
    mark = 3;
    above_three(n);
    mark = 4;
    above_recursion(3);
    mark = 5;
    settle();
}

NOINLINE int tailer(int n)
{
    sink = n;
    /* Nothing is left to do after this call, so an optimising compiler can make it a jump and drop
       this frame. */
    return leaf(n + 2);
}

INLINE int before_tail(int n)
{
    sink = n;
    /* The same kind of last call, but inlined, so the frame it can replace is that of
       inline_tailer. */
    return leaf(n + 3);
}

NOINLINE int inline_tailer(int n)
{
    return before_tail(n);
}

int main(void)
{
    host(seed);
    int total = tailer(seed);
    sink = total;
    total += inline_tailer(seed);
    /* With seed 1 this prints 9: leaf(3) gives 4 and leaf(4) gives 5. */
    printf("%d\n", total);
    return 0;
}
