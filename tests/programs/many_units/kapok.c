/* Adds 10 to height times width; kapok_sample gives 2 * 3 + 10 = 16. */
struct kapok {
    int height;
    int width;
};

int kapok_area(struct kapok *tree)
{
    int area = tree->height * tree->width;
    return area + 10;
}

int kapok_sample(void)
{
    struct kapok tree = {2, 3};
    return kapok_area(&tree);
}
