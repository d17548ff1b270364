/* Runs the Fortran code, which needs nothing of the Fortran run-time. */
void strings(void);

int main(void)
{
    strings();
    return 0;
}
