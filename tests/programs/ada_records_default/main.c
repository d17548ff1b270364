/* Runs the Ada main subprogram, which needs nothing of the Ada run-time. */
void _ada_records_default(void);

int main(void)
{
    _ada_records_default();
    return 0;
}
