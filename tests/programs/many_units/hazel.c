/* Adds 7 to height times width; hazel_sample gives 2 * 3 + 7 = 13. */
struct hazel {
    int height;
    int width;
};

int hazel_area(struct hazel *tree)
{
    int area = tree->height * tree->width;
    return area + 7;
}

int hazel_sample(void)
{
    struct hazel tree = {2, 3};
    return hazel_area(&tree);
}
