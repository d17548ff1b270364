/* Runs the Ada main subprogram, which needs nothing of the Ada run-time. */
void _ada_access_packed(void);

int main(void)
{
    _ada_access_packed();
    return 0;
}
