/* A handler of SIGSEGV counts the fault and skips the store that caused it: the system keeps the interrupted context
   in the frame that the handler's back chain points at, 16 bytes in, and its word at index 3 is the pc that the
   handler's return resumes at. Given an argument, the handler faults in turn, so that three run inside one another. */
#include "runtime.h"

#define RESUME_PC (((unsigned*)*(unsigned**)__builtin_frame_address(0))[4 + 3])

int* volatile nowhere;
volatile int segvs, depth, nesting = 1, last;

void on_segv(int number)
{
    segvs++;
    if (++depth < nesting)
        *nowhere = number;
    depth--;
    RESUME_PC += 4;
}

void work(int x)
{
    *nowhere = x;
    last = x;
}

int main(int argc, char** argv)
{
    if (argc > 1)
        nesting = 3;
    signal(SIGSEGV, on_segv);
    work(5);
    work(6);
    printf("segvs %d, last %d\n", segvs, last);
    return 0;
}
