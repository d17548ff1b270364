/* Adds 19 to height times width; teak_sample gives 2 * 3 + 19 = 25. */
struct teak {
    int height;
    int width;
};

int teak_area(struct teak *tree)
{
    int area = tree->height * tree->width;
    return area + 19;
}

int teak_sample(void)
{
    struct teak tree = {2, 3};
    return teak_area(&tree);
}
