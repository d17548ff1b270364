/* Stops itself with trap instructions: one line has tw, one twi, and the last the compiler's own trap. */
#include "runtime.h"

volatile int reached;

int main(void)
{
    reached = 1;
    __asm__ volatile("tw 31, 0, 0");
    reached = 2;
    __asm__ volatile("twi 31, 0, 0");
    reached = 3;
    __builtin_trap();
}
