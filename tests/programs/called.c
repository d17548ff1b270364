/* Functions for the debugger to call, and ways for them to go wrong. */
#include "runtime.h"

struct triple {
    int a, b, c;
};

int watched;
int* nowhere;

int add(int a, int b)
{
    watched++;
    return a + b;
}

double scale(int n, double factor)
{
    return n * factor;
}

struct triple spread(int n)
{
    struct triple result = {n, 2 * n, 3 * n};
    return result;
}

int fault(void)
{
    *nowhere = 1;
    return 0;
}

int quit(int code)
{
    exit(code);
}

int tick(int n)
{
    return n;
}

int main(void)
{
    int sum = 0;
    sum += tick(1);
    sum += tick(2);
    watched = 100;
    return sum + fault();
}
