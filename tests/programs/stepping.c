/* Calls, loops, recursion and inlined code to step through. */
#include "runtime.h"

struct pair {
    int first, second, third;
};

int counter = 10;
unsigned char sevens[6] = {7, 7, 7, 7, 0, 1};
static jmp_buf escape;

int inner(void)
{
    return 41;
}

int outer(int n)
{
    return n + 1;
}

/* Gives n + 1 for n of 0 or more: depth(3) is 4, with four frames at the deepest point. */
int depth(int n)
{
    int below = 0;
    if (n > 0)
        below = depth(n - 1);
    return below + 1;
}

static inline __attribute__((always_inline)) void bump(void)
{
    counter++;
    counter++;
}

struct pair make_pair(int n)
{
    struct pair made = {n, n + 1, n + 2};
    return made;
}

void leave(void)
{
    longjmp(escape, 1);
}

int main(int argc, char** argv)
{
    int i, total = 0;
    total = outer(inner());
    total += depth(3);
    total += strlen("four");
    bump();
    for (i = 0; i < 5; i++)
        total += i;
    total += make_pair(1).third;
    /* The first return is 0 and calls leave, whose jump makes setjmp return again with 1, so the
       else branch runs too. */
    if (setjmp(escape) == 0)
        leave();
    else
        total++;
    for (i = 1; i < argc; i++)
        printf("<%s>\n", argv[i]);
    /* The sum is 42 + 4 + 4 + 10 + 3 + 1 = 64, so 8 is returned. */
    return total - 56;
}
