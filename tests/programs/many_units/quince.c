/* Adds 16 to height times width; quince_sample gives 2 * 3 + 16 = 22. */
struct quince {
    int height;
    int width;
};

int quince_area(struct quince *tree)
{
    int area = tree->height * tree->width;
    return area + 16;
}

int quince_sample(void)
{
    struct quince tree = {2, 3};
    return quince_area(&tree);
}
