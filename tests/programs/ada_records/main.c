/* The Ada unit is only looked at, never run. */
int main(void)
{
    return 0;
}
