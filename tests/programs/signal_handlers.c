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
