/* Work for scripts/bench: many calls, many instructions and a deep stack. */
#include "runtime.h"

int watched;

void tick(int i) {}

void bottom(void) {}

int descend(int depth)
{
    if (depth == 0) {
        bottom();
        return 0;
    }
    return 1 + descend(depth - 1);
}

/* At -O0 a pass is more than ten instructions. */
void spin(void)
{
    for (int i = 0, sum = 0; i < 10000; i++)
        sum += i;
    watched = 1;
}

int main(void)
{
    for (int i = 0; i < 50000; i++)
        tick(i);
    spin();
    return descend(10000) != 10000;
}
