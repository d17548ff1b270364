/* Runs the Ada main subprogram, which needs nothing of the Ada run-time. */
void _ada_shapes(void);

int main(void)
{
    _ada_shapes();
    return 0;
}
