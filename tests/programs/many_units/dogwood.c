/* Adds 3 to height times width; dogwood_sample gives 2 * 3 + 3 = 9. */
struct dogwood {
    int height;
    int width;
};

int dogwood_area(struct dogwood *tree)
{
    int area = tree->height * tree->width;
    return area + 3;
}

int dogwood_sample(void)
{
    struct dogwood tree = {2, 3};
    return dogwood_area(&tree);
}
