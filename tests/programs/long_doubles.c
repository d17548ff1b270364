/* Long doubles, which are pairs of doubles: the second holds what the first could not. The program negates and passes
   them itself, so that what the processor makes of them can be set beside what the debugger makes. */
#include "runtime.h"

long double third = 0.33333333333333333333333333333333L;
long double negated_third;
long double copy;

__attribute__((noinline)) long double negate(long double x)
{
    return -x;
}

__attribute__((noinline)) long double second_of(int n, long double first, long double second)
{
    return n > 0 ? second : first;
}

int main(void)
{
    negated_third = negate(third);
    copy = second_of(1, negated_third, third);
    return 0;
}
