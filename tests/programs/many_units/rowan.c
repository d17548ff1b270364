/* Adds 17 to height times width; rowan_sample gives 2 * 3 + 17 = 23, and rowan_scaled triples it
   to 69. */
struct rowan {
    int height;
    int width;
};

int rowan_area(struct rowan *tree)
{
    int area = tree->height * tree->width;
    return area + 17;
}

int rowan_sample(void)
{
    struct rowan tree = {2, 3};
    return rowan_area(&tree);
}

#include "measure.h"

int rowan_scaled(void)
{
    return scaled(rowan_sample());
}
