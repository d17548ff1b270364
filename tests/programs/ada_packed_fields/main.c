/* Runs the Ada main subprogram, which needs nothing of the Ada run-time. */
void _ada_fields(void);

int main(void)
{
    _ada_fields();
    return 0;
}
