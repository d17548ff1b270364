/* Functions whose prologues save the condition register, because they change a field that their callers keep. */
#include "runtime.h"

#define NOINLINE __attribute__((noinline))

volatile int sink;

NOINLINE void leaf(void)
{
    sink = 1;
}

NOINLINE int guard(int n)
{
    __asm__ volatile("crset 8\n\tcrclr 9\n\tcrclr 10\n\tcrclr 11" ::: "cr2");
    leaf();
    return n + 1;
}

int main(void)
{
    __asm__ volatile("crclr 8\n\tcrclr 9\n\tcrset 10\n\tcrclr 11" ::: "cr2");
    printf("%d\n", guard(sink));
    return 0;
}
