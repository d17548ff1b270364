/* An indirect function: the program's start-up asks its resolver which implementation it is to call. */
#include "runtime.h"

int resolutions;
int prefer_thrice = 1;

static int twice(int x)
{
    return 2 * x;
}

static int thrice(int x)
{
    return 3 * x;
}

static int (*pick_scale(void))(int)
{
    resolutions++;
    return prefer_thrice ? thrice : twice;
}

int scale(int x) __attribute__((ifunc("pick_scale")));

int main(void)
{
    int scaled = scale(4);

    printf("%d after %d resolutions\n", scaled, resolutions);
    return 0;
}
