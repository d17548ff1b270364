/* Runs the Ada main subprogram, which needs nothing of the Ada run-time. */
void _ada_wide(void);

int main(void)
{
    _ada_wide();
    return 0;
}
