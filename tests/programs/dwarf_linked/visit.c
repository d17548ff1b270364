/* Reads a point's x after a call that bumps a volatile counter, so the first visit(&origin) gives
   3 + 1 = 4. */
struct point { int x, y; };

const struct point origin = {3, 4};
volatile int stops;

__attribute__((noinline)) void stop(void)
{
    ++stops;
}

int visit(const struct point* point)
{
    stop();
    return point->x + stops;
}
