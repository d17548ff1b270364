/* Adds 4 to height times width; elm_sample gives 2 * 3 + 4 = 10. */
struct elm {
    int height;
    int width;
};

int elm_area(struct elm *tree)
{
    int area = tree->height * tree->width;
    return area + 4;
}

int elm_sample(void)
{
    struct elm tree = {2, 3};
    return elm_area(&tree);
}
