/* A handler of an illegal instruction mends the code and returns, so that the instruction runs again. */
#include "runtime.h"

WRITABLE_CODE(8);

enum { illegal = 0, li_r3_5 = 0x38600005, blr = 0x4e800020 };

volatile int mended;

void on_illegal(int number)
{
    wx[0] = li_r3_5;
    mended += number;
}

int call_wx(void)
{
    return ((int (*)(void))wx)();
}

int main(void)
{
    signal(SIGILL, on_illegal);
    wx[0] = illegal;
    wx[1] = blr;
    int answer = call_wx();
    printf("%d %d\n", answer, mended);
    return 0;
}
