/* The other unit. */
#include "places.h"

static int x = 2;
struct pair only_in_b = {5, 6};
enum shade shade_of_b = dark;

static int twin(void)
{
    static int calls = 40;
    /* The count outlives the call, so the first call answers 41 and the next 42. */
    return ++calls;
}

int other(int n)
{
    /* Both twin and x are this unit's own: a first call with 4 gives 41 + 8 + 2 = 51. */
    return twin() + twice(n) + x;
}

#line 65533
int far_away(int n)
{
    n += 1;
    n += 2;
    return n;
}
