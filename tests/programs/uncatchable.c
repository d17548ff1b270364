/* Asks to handle the two signals that no program may handle. */
#include "runtime.h"

volatile int caught;

void on_signal(int number)
{
    caught += number;
}

int main(void)
{
    int refused = (signal(SIGKILL, on_signal) == SIG_ERR) + (signal(SIGSTOP, on_signal) == SIG_ERR);
    printf("%d refused\n", refused);
    printf("caught %d\n", caught);
    return 0;
}
