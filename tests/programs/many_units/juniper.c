/* Adds 9 to height times width; juniper_sample gives 2 * 3 + 9 = 15, and juniper_scaled triples it
   to 45. */
struct juniper {
    int height;
    int width;
};

int juniper_area(struct juniper *tree)
{
    int area = tree->height * tree->width;
    return area + 9;
}

int juniper_sample(void)
{
    struct juniper tree = {2, 3};
    return juniper_area(&tree);
}

#include "measure.h"

int juniper_scaled(void)
{
    return scaled(juniper_sample());
}
