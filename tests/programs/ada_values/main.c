/* Runs the Ada main subprogram, which needs nothing of the Ada run-time. */
void _ada_values(void);

int main(void)
{
    _ada_values();
    return 0;
}
