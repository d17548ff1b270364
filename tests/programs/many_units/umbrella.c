/* Adds 20 to height times width; umbrella_sample gives 2 * 3 + 20 = 26. */
struct umbrella {
    int height;
    int width;
};

int umbrella_area(struct umbrella *tree)
{
    int area = tree->height * tree->width;
    return area + 20;
}

int umbrella_sample(void)
{
    struct umbrella tree = {2, 3};
    return umbrella_area(&tree);
}
