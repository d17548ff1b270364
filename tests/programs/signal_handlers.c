/* Installs handlers of two signals: one recovers from a store through a null pointer, the other counts. */
#include "runtime.h"

int* volatile nowhere;
volatile int fault, others;
jmp_buf recovery;

void on_fault(int number)
{
    fault = number;
    longjmp(recovery, 1);
}

void on_user_signal(int number)
{
    others += number;
}

int main(void)
{
    signal(SIGSEGV, on_fault);
    signal(SIGUSR1, on_user_signal);
    if (!setjmp(recovery))
        *nowhere = 1;
    printf("fault %d, others %d\n", fault, others);
    return 0;
}

/* Before main, a system call of its own, whose signal is ignored unless handled, is handled. */
volatile int calls;

static void on_call(int number)
{
    calls += number == 20;
}

__attribute__((constructor)) static void make_a_call(void)
{
    signal(20, on_call);
    __asm__ volatile("sc");
}
