/* Adds 8 to height times width; ilex_sample gives 2 * 3 + 8 = 14. */
struct ilex {
    int height;
    int width;
};

int ilex_area(struct ilex *tree)
{
    int area = tree->height * tree->width;
    return area + 8;
}

int ilex_sample(void)
{
    struct ilex tree = {2, 3};
    return ilex_area(&tree);
}
