/* The out-of-line copy of twice, and a call that is inlined. */
#define UNIT_OF_MAIN 1

#include "twice.h"

extern inline int twice(int n);

int (*volatile indirect)(int) = twice;

int main(void)
{
    return twice(helper(3)) + indirect(1) == 0;
}
