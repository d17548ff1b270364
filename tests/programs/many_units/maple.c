/* Adds 12 to height times width; maple_sample gives 2 * 3 + 12 = 18. */
struct maple {
    int height;
    int width;
};

int maple_area(struct maple *tree)
{
    int area = tree->height * tree->width;
    return area + 12;
}

int maple_sample(void)
{
    struct maple tree = {2, 3};
    return maple_area(&tree);
}
