/* Each call but the innermost returns onto a trap instruction of the program's own. */
#include "runtime.h"

volatile int sink;

__attribute__((noinline)) void stop_here(void)
{
    sink = 1;
}

void descend(int n)
{
    if (n == 0) {
        stop_here();
        return;
    }
    descend(n - 1);
    __asm__ volatile("trap");
}

int main(void)
{
    descend(3);
    return 0;
}
