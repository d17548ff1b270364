/* Jumps that land far from where they were made: past the caller of the function that jumps, out of nested jump
   points, out of a signal handler, and, with an argument, through a buffer that holds garbage ("g"), a null one ("n")
   or one in memory that is not mapped ("u"). */
#include "runtime.h"

#define NOINLINE __attribute__((noinline))

volatile int sink;
jmp_buf outer, inner, garbage;
int* volatile nowhere;

NOINLINE void jump(jmp_buf* point, int value)
{
    sink = value;
    longjmp(*point, value);
}

NOINLINE int middle(int value)
{
    jump(&outer, value);
    return 0;
}

NOINLINE int relay(int value)
{
    int r = middle(value);
    sink = r;
    return r + 1;
}

NOINLINE int nested(int value)
{
    int caught = 0;
    if (setjmp(inner) == 0)
        jump(&inner, value);
    else
        caught = value;
    sink = caught;
    jump(&outer, caught);
    return caught;
}

void on_segv(int number)
{
    longjmp(outer, number);
}

NOINLINE int store(int value)
{
    *nowhere = value;
    return value;
}

int main(int argc, char** argv)
{
    int total = 0;
    if (setjmp(outer) == 0)
        total += relay(1);
    else
        total += 10;
    if (setjmp(outer) == 0)
        total += nested(2);
    else
        total += 20;
    signal(SIGSEGV, on_segv);
    if (setjmp(outer) == 0)
        total += store(3);
    else
        total += 30;
    signal(SIGSEGV, SIG_DFL);
    printf("%d\n", total);
    if (argc > 1) {
        memset(garbage, 0x5a, sizeof garbage);
        char kind = argv[1][0];
        jmp_buf* bad = kind == 'g' ? &garbage : kind == 'n' ? (jmp_buf*)0 : (jmp_buf*)0xdead0000;
        jump(bad, 4);
    }
    return 0;
}
