/* Runs at the same address as the other overlay, and is stored at another. */
__attribute__((section(".ovly0"))) int first_overlay(int n)
{
    return n + 1;
}
