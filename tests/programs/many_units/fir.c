/* Adds 5 to height times width; fir_sample gives 2 * 3 + 5 = 11, and fir_scaled triples it to 33. */
struct fir {
    int height;
    int width;
};

int fir_area(struct fir *tree)
{
    int area = tree->height * tree->width;
    return area + 5;
}

int fir_sample(void)
{
    struct fir tree = {2, 3};
    return fir_area(&tree);
}

#include "measure.h"

int fir_scaled(void)
{
    return scaled(fir_sample());
}
