/* Runs at the same address as the other overlay, and is stored at another. */
__attribute__((section(".ovly1"))) int second_overlay(int n)
{
    return n + 2;
}
