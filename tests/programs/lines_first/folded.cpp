// Two functions with the same code, which the linker keeps once: the other one is described at address 0.
int folded_first(int n)
{
    return n * 3 + 1;
}

int folded_second(int n)
{
    return n * 3 + 1;
}
