/* Runs the Ada main subprogram, which needs nothing of the Ada run-time. */
void _ada_types(void);

int main(void)
{
    _ada_types();
    return 0;
}
