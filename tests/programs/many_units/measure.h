/* Shared by several units, each of which has a copy. */
static int scaled(int n)
{
    return 3 * n;
}
