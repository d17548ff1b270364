/* Functions to stop in while they take down their frames. */
static int add(int a, int b)
{
    return a + b;
}

int twice(int n)
{
    return add(n, n);
}

int main(void)
{
    int total = add(4, 5);
    total += add(4, 5);
    total += add(4, 5);
    return total + twice(total) - 81;
}
