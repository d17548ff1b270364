/* Adds 2 to height times width; cedar_sample gives 2 * 3 + 2 = 8. */
struct cedar {
    int height;
    int width;
};

int cedar_area(struct cedar *tree)
{
    int area = tree->height * tree->width;
    return area + 2;
}

int cedar_sample(void)
{
    struct cedar tree = {2, 3};
    return cedar_area(&tree);
}
