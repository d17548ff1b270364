/* Writes its own code over words where a debugger may have planted breakpoints: whole words whose bytes meet those
   of a trap in place, a copy made by memcpy, and a single byte that would turn a trap into a legal instruction. */
#include "runtime.h"

WRITABLE_CODE(16);

enum { li_r3_300 = 0x3860012c, li_r3_44 = 0x3860002c, li_r3_520 = 0x38600208, blr = 0x4e800020 };

static const unsigned answer_520[] = {li_r3_520, blr};

void marker(void) {}

int call_wx(void)
{
    return ((int (*)(void))wx)();
}

int main(void)
{
    wx[0] = li_r3_300;
    wx[1] = blr;
    marker();
    int first = call_wx();
    wx[0] = li_r3_44;
    marker();
    int second = call_wx();
    memcpy(wx, answer_520, sizeof answer_520);
    marker();
    int third = call_wx();
    wx[0] = li_r3_300;
    ((volatile unsigned char*)wx)[0] = 0x3c;
    marker();
    int fourth = call_wx();
    printf("%d %d %d %d\n", first, second, third, fourth);
    return 0;
}
