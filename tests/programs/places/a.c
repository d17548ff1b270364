/* One of two units that share names, for lookups, locations and listings. */
#include "places.h"

int x = 1;
static int adjustment = 10;

int add(int first, int second)
{
    int sum = first + second;

    return sum;
}

int add_one(int n)
{
    return add(n, 1);
}

static int twin(void)
{
    return adjustment;
}

int count_down(int n)
{
    while (n > 0) {
        /* Leaves the loop while n is still 1, so a positive n always gives 1, while zero or a
           negative n comes back unchanged. */
        if (n == 1)
            goto done;
        n--;
    }
done:
    return n;
}

#define MAX(a, b) ((a)>(b)?(a):(b))
#define LIMIT 3

int main(void)
{
    int total = twin() + twice(x);
    {
        /* Hides the global x inside this block only, so add_one gets 3 and adds 4 to the total. */
        int x = 3;
        total += add_one(x);
    }
    for (int i = 0; i < LIMIT; i++)
        total += count_down(i);
#undef LIMIT
/* The loop above ran with 3; from here on the name means 4. */
#define LIMIT 4
    total += other(LIMIT);
    return MAX(total, 0) != 0 ? 0 : 1;
}
