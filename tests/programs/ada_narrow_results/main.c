/* Runs the Ada main subprogram, which needs nothing of the Ada run-time. */
void _ada_results(void);

int main(void)
{
    _ada_results();
    return 0;
}
