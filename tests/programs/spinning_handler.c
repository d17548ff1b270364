/* A handler of SIGSEGV that spins until it is let go, and then skips the store that faulted. */
#include "runtime.h"

#define RESUME_PC (((unsigned*)*(unsigned**)__builtin_frame_address(0))[4 + 3])

int* volatile nowhere;
volatile int segvs, spins, released, last;

void on_segv(int number)
{
    segvs++;
    while (!released)
        spins++;
    RESUME_PC += 4;
}

void work(int x)
{
    *nowhere = x;
    last = x;
}

int main(void)
{
    signal(SIGSEGV, on_segv);
    work(5);
    printf("segvs %d, last %d\n", segvs, last);
    return 0;
}
