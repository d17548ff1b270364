/* Adds 13 to height times width; nutmeg_sample gives 2 * 3 + 13 = 19, and nutmeg_scaled triples it
   to 57. */
struct nutmeg {
    int height;
    int width;
};

int nutmeg_area(struct nutmeg *tree)
{
    int area = tree->height * tree->width;
    return area + 13;
}

int nutmeg_sample(void)
{
    struct nutmeg tree = {2, 3};
    return nutmeg_area(&tree);
}

#include "measure.h"

int nutmeg_scaled(void)
{
    return scaled(nutmeg_sample());
}
