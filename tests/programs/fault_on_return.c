/* A function returns straight onto a store that faults, whose handler skips it: a step out of the function meets the
   signal as it leaves the line that it stepped. */
#include "runtime.h"

#define RESUME_PC (((unsigned*)*(unsigned**)__builtin_frame_address(0))[4 + 3])

int* volatile nowhere;
volatile int segvs, after;

void on_segv(int number)
{
    segvs++;
    RESUME_PC += 4;
}

__attribute__((noinline)) void set_up(void)
{
    after = 1;
}

int main(void)
{
    signal(SIGSEGV, on_segv);
    __asm__ volatile("bl set_up\n\tstw %0, 0(%1)" : : "r"(5), "r"(nowhere) : "lr", "memory");
    after = 2;
    printf("segvs %d, after %d\n", segvs, after);
    return 0;
}
