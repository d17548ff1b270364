/* A handler of SIGSEGV sends the program elsewhere: into another function, which ends the program since the frame of
   the function that faulted is still on the stack, or, given an argument, straight out of the program. */
#include "runtime.h"

#define RESUME_PC (((unsigned*)*(unsigned**)__builtin_frame_address(0))[4 + 3])

int* volatile nowhere;
volatile int segvs, elsewheres, leaving;

void elsewhere(void)
{
    elsewheres++;
    printf("segvs %d, elsewheres %d\n", segvs, elsewheres);
    exit(0);
}

void on_segv(int number)
{
    segvs++;
    if (leaving)
        exit(number);
    RESUME_PC = (unsigned)elsewhere;
}

void work(int x)
{
    *nowhere = x;
    segvs += 10;
}

int main(int argc, char** argv)
{
    leaving = argc > 1;
    signal(SIGSEGV, on_segv);
    work(5);
    return 1;
}
