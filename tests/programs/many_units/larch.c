/* Adds 11 to height times width; larch_sample gives 2 * 3 + 11 = 17. */
struct larch {
    int height;
    int width;
};

int larch_area(struct larch *tree)
{
    int area = tree->height * tree->width;
    return area + 11;
}

int larch_sample(void)
{
    struct larch tree = {2, 3};
    return larch_area(&tree);
}
