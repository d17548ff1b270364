// Objects too large to look at whole: arrays of millions of elements, and types of 2 GB and more that exist only
// behind pointers.
char big[50000000];
char counted[1000];

typedef char huge_t[3000000000u];
huge_t *hp;

typedef char half_space_t[2147483648u];
half_space_t *half_space;

int main(void)
{
    big[3] = 7;
    counted[999] = 9;
    return big[3] + counted[999];
}

int triple[3] = {1, 2, 3};
