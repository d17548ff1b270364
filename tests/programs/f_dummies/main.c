/* Runs the Fortran code, which needs nothing of the Fortran run-time. */
void dummies(void);

int main(void)
{
    dummies();
    return 0;
}
