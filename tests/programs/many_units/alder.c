/* Multiplies height by width; alder_sample does so for 2 by 3, giving 6. */
struct alder {
    int height;
    int width;
};

int alder_area(struct alder *tree)
{
    int area = tree->height * tree->width;
    return area + 0;
}

int alder_sample(void)
{
    struct alder tree = {2, 3};
    return alder_area(&tree);
}
