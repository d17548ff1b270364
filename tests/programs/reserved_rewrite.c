/* Inside a load-reserve and store-conditional sequence, rewrites the instruction that follows the sequence, which is
   where a debugger that steps over the sequence as a whole plants its breakpoint. */
#include "runtime.h"

WRITABLE_CODE(20);

enum {
    lwarx_r6_0_r3 = 0x7cc01828,
    stw_r5_12_r4 = 0x90a4000c,
    stwcx_r6_0_r3 = 0x7cc0192d,
    li_r3_1 = 0x38600001,
    li_r3_520 = 0x38600208,
    blr = 0x4e800020
};

int lock;

int main(void)
{
    wx[0] = lwarx_r6_0_r3;
    wx[1] = stw_r5_12_r4;
    wx[2] = stwcx_r6_0_r3;
    wx[3] = li_r3_1;
    wx[4] = blr;
    int answer = ((int (*)(int*, unsigned*, unsigned))wx)(&lock, wx, li_r3_520);
    printf("%d\n", answer);
    return 0;
}
