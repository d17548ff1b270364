/* Defines functions with overlapping names, whose results 2, 4 and 0 make main return 6. */
int step_count(int n)
{
    return n + 1;
}

int xstep_count(int n)
{
    return n + 2;
}

int count_the_steps_that_were_taken_before_the_last_one(void)
{
    return 0;
}

int main(void)
{
    return step_count(1) + xstep_count(2) + count_the_steps_that_were_taken_before_the_last_one();
}
