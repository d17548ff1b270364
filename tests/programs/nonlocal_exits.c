/* Functions that leave by longjmp: to the frame that called them, from one call of a call site that returns the next
   time, and to a frame between them and the one where a command began. */
#include "runtime.h"

static jmp_buf landing;
volatile int sink;

int thrower(int n)
{
    sink = n;
    if (n % 2)
        longjmp(landing, n);
    return n * 10;
}

int catcher(int n)
{
    jmp_buf saved;
    int result;
    memcpy(saved, landing, sizeof landing);
    if (setjmp(landing) == 0)
        result = thrower(n);
    else
        result = -n;
    memcpy(landing, saved, sizeof landing);
    return result;
}

int main(void)
{
    int total = 0;
    for (int i = 1; i <= 2; i++) {
        if (setjmp(landing) == 0)
            total += thrower(i);
        else
            total += 100;
    }
    total += catcher(3);
    printf("%d\n", total);
    return 0;
}
