/* Names that patterns tell apart by a byte or two. */
int b(int x)
{
    return x + 1;
}

int zb(int x)
{
    return x + 2;
}

int main(void)
{
    return b(1) + zb(2);
}
