/* Runs the Ada main subprogram, which needs nothing of the Ada run-time. */
void _ada_layers(void);

int main(void)
{
    _ada_layers();
    return 0;
}
