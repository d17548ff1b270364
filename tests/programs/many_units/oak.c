/* Adds 14 to height times width; oak_sample gives 2 * 3 + 14 = 20. */
struct oak {
    int height;
    int width;
};

int oak_area(struct oak *tree)
{
    int area = tree->height * tree->width;
    return area + 14;
}

int oak_sample(void)
{
    struct oak tree = {2, 3};
    return oak_area(&tree);
}
