/* Runs the Ada main subprogram, which needs nothing of the Ada run-time. */
void _ada_views(void);

int main(void)
{
    _ada_views();
    return 0;
}
