/* Keeps twin and the hook static, local to this unit; other returns 3. */
static int twin(int m)
{
    return m + 1;
}

static void __cxa_throw(void)
{
}

int other(void)
{
    __cxa_throw();
    return twin(2);
}
