/* Adds 18 to height times width; spruce_sample gives 2 * 3 + 18 = 24. */
struct spruce {
    int height;
    int width;
};

int spruce_area(struct spruce *tree)
{
    int area = tree->height * tree->width;
    return area + 18;
}

int spruce_sample(void)
{
    struct spruce tree = {2, 3};
    return spruce_area(&tree);
}
