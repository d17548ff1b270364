/* Adds 6 to height times width; ginkgo_sample gives 2 * 3 + 6 = 12. */
struct ginkgo {
    int height;
    int width;
};

int ginkgo_area(struct ginkgo *tree)
{
    int area = tree->height * tree->width;
    return area + 6;
}

int ginkgo_sample(void)
{
    struct ginkgo tree = {2, 3};
    return ginkgo_area(&tree);
}
