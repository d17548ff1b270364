/* Runs the Ada main subprogram, which needs nothing of the Ada run-time. */
void _ada_by_reference(void);

int main(void)
{
    _ada_by_reference();
    return 0;
}
