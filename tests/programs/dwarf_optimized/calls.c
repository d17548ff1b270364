/* What an optimising compiler does to frames and parameters. */
#include "runtime.h"

#define SEPARATE __attribute__((noinline))

volatile int sink;
int use_pointers(int seed);
int use_pieces(long long wide, int seed);

SEPARATE void stop(void)
{
    sink++;
}

SEPARATE int clobber(int x)
{
    sink = x;
    /* The empty assembly claims these registers, so a value needed after it has to be kept
       elsewhere. */
    __asm__ volatile("" ::: "r3", "r4", "r5", "r29", "r30", "r31");
    stop();
    return sink;
}

SEPARATE int b(int y)
{
    return clobber(y + 1) + 1;
}

SEPARATE int a(int z)
{
    /* a(20) calls b(40), which calls clobber(41); stop raises sink to 42, and b returns 43. */
    return b(z * 2);
}

SEPARATE __attribute__((noreturn)) void give_up(void)
{
    stop();
    exit(0);
}

SEPARATE int keep(int start)
{
    int kept = start + sink;
    int result = clobber(1);
    /* From main, start and sink are both 7, so kept is 14; clobber(1) returns 2, and the program
       exits through give_up instead of returning. */
    if (result > 100)
        return kept;
    sink = kept;
    give_up();
}

int main(void)
{
    a(20);
    use_pieces(0x100000002LL + sink, sink);
    use_pointers(sink);
    sink = 7;
    return keep(sink) + 1;
}
