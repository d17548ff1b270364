/* Writes its own code: it copies a function that answers 42 into an area that it may write and run, calls it,
   stores over its first instruction one that answers 7, calls it again and reads the instruction back. */
#include "runtime.h"

WRITABLE_CODE(8);

enum { li_r3_42 = 0x3860002a, li_r3_7 = 0x38600007, blr = 0x4e800020 };

int call_wx(void)
{
    return ((int (*)(void))wx)();
}

int main(void)
{
    wx[0] = li_r3_42;
    wx[1] = blr;
    int first = call_wx();
    wx[0] = li_r3_7;
    int second = call_wx();
    printf("%d %d %x\n", first, second, wx[0]);
    return 0;
}
