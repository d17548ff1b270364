/* A handler of SIGSEGV sets a jump point and runs a zero word, whose handler of SIGILL jumps back into it the first
   time, or every time when the program is given an argument, and otherwise skips the word. The handler of SIGSEGV then
   leaves a 1 in a trail, skips the faulting store and returns; the function with the store adds 2, and main 3. The
   system resumes each handler's return at the context kept in that handler's own frame, so that a handler left by a
   jump has no say in it. */
#include "runtime.h"

#define RESUME_PC (((unsigned*)*(unsigned**)__builtin_frame_address(0))[4 + 3])

int* volatile nowhere;
volatile int segvs, ills, always;
char trail[32];
volatile int length;
jmp_buf back;

void leave(char digit)
{
    if (length < (int)sizeof trail - 1)
        trail[length++] = digit;
}

void on_ill(int number)
{
    ills++;
    if (ills == 1 || always)
        longjmp(back, number);
    leave('9');
    RESUME_PC += 4;
}

void on_segv(int number)
{
    segvs++;
    if (!setjmp(back))
        __asm__ volatile(".long 0");
    leave('1');
    RESUME_PC += 4;
}

void work(int x)
{
    *nowhere = x;
    leave('2');
}

int main(int argc, char** argv)
{
    always = argc > 1;
    signal(SIGSEGV, on_segv);
    signal(SIGILL, on_ill);
    work(5);
    leave('3');
    printf("segvs %d, ills %d, trail %s\n", segvs, ills, trail);
    return 0;
}
