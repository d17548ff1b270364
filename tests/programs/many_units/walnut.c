/* Adds 21 to height times width; walnut_sample gives 2 * 3 + 21 = 27, and walnut_scaled triples it
   to 81. */
struct walnut {
    int height;
    int width;
};

int walnut_area(struct walnut *tree)
{
    int area = tree->height * tree->width;
    return area + 21;
}

int walnut_sample(void)
{
    struct walnut tree = {2, 3};
    return walnut_area(&tree);
}

#include "measure.h"

int walnut_scaled(void)
{
    return scaled(walnut_sample());
}
