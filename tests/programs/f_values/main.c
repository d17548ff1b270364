/* Runs the Fortran code, which needs nothing of the Fortran run-time. */
void values(void);

int main(void)
{
    values();
    return 0;
}
