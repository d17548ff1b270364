/* A recursive function. The first argument, if any, says how deep. */
#include "runtime.h"
int fib(int n)
{
    if (n < 2)
        return n;
    return fib(n - 1) + fib(n - 2);
}

int main(int argc, char** argv)
{
    int n = argc > 1 ? atoi(argv[1]) : 5;
    int result = fib(n);

    printf("fib(%d) = %d\n", n, result);
    return result & 0x7f;
}
