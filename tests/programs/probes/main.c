/* A program with static probes, which are described in notes.s. */
#include "runtime.h"

/* Someone listens at the probe "kiv:ready" while this is not 0. */
unsigned short kiv_ready_semaphore __attribute__((section(".probes")));

void ready_point(int listeners);
void done_point(void);
void unwind_point(void);

int main(void)
{
    int listeners = kiv_ready_semaphore;

    ready_point(listeners);
    printf("listeners: %d\n", listeners);
    done_point();
    unwind_point();
    return 0;
}
