/* Adds 1 to height times width; birch_sample gives 2 * 3 + 1 = 7, and birch_scaled triples it to
   21. */
struct birch {
    int height;
    int width;
};

int birch_area(struct birch *tree)
{
    int area = tree->height * tree->width;
    return area + 1;
}

int birch_sample(void)
{
    struct birch tree = {2, 3};
    return birch_area(&tree);
}

#include "measure.h"

int birch_scaled(void)
{
    return scaled(birch_sample());
}
