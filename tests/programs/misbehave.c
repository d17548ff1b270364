/* Goes wrong in the way that its argument names. */
#include "runtime.h"

/* The pointer itself is volatile, so the compiler must load it and cannot assume that it is still
   null. */
int* volatile nowhere;
volatile int spins;

static int descend(int depth)
{
    /* There is no base case, and the addition is still to be done after the call, so an
       unoptimised build uses one more frame at each level until the stack runs out. */
    return descend(depth + 1) + 1;
}

static void spin(void)
{
    /* The volatile counter makes each round a visible effect, so the loop cannot be dropped. */
    for (;;) spins++;
}

int main(int argc, char** argv)
{
    /* Without an argument no name below matches, and the program just returns 7. */
    const char* how = argc > 1 ? argv[1] : "";

    if (!strcmp(how, "null"))
        *nowhere = 1;
    else if (!strcmp(how, "code"))
        *(volatile int*)main = 1;
    else if (!strcmp(how, "jump"))
        ((void (*)(void))0x4000)();
    else if (!strcmp(how, "zero"))
        __asm__ volatile(".long 0");
    else if (!strcmp(how, "privileged"))
        __asm__ volatile("mfmsr 3" ::: "r3");
    else if (!strcmp(how, "call"))
        __asm__ volatile("sc");
    else if (!strcmp(how, "overflow"))
        descend(0);
    else if (!strcmp(how, "spin"))
        spin();
    else if (!strcmp(how, "services"))
        return write(3, "x", 1) + write(1, (void*)16, 4) + write(1, "x", -1) + read(0, (void*)main, 4);
    return 7;
}
