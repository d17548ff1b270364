/* Adds 15 to height times width; poplar_sample gives 2 * 3 + 15 = 21. */
struct poplar {
    int height;
    int width;
};

int poplar_area(struct poplar *tree)
{
    int area = tree->height * tree->width;
    return area + 15;
}

int poplar_sample(void)
{
    struct poplar tree = {2, 3};
    return poplar_area(&tree);
}
