/* Writes its own code a byte at a time: it copies a function that answers 42 into an area that it may write and run,
   calls it, then turns the answer into 7 by storing the low byte of its first instruction alone, and calls it again. */
#include "runtime.h"

WRITABLE_CODE(8);

enum { li_r3_42 = 0x3860002a, blr = 0x4e800020 };

int call_wx(void)
{
    return ((int (*)(void))wx)();
}

int main(void)
{
    wx[0] = li_r3_42;
    wx[1] = blr;
    int first = call_wx();
    ((volatile unsigned char*)wx)[3] = 7;
    int second = call_wx();
    printf("%d %d\n", first, second);
    return second;
}
