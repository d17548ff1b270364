/* Runs the Ada main subprogram, which needs nothing of the Ada run-time. */
void _ada_unread(void);

int main(void)
{
    _ada_unread();
    return 0;
}
