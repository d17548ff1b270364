/* Functions in source files whose names hold blanks, a comma and words that a location takes for its keywords. */
#include "runtime.h"

#line 1 "two, three.c"
int listed(int x)
{
    return x + 1;
}

#line 1 "when if ready.c"
int conditional(int x)
{
    return x * 2;
}

#line 1 "on thread 2.c"
int threaded(int x)
{
    return x - 3;
}

#line 30 "blank_file_names.c"
int main(void)
{
    return listed(1) + conditional(2) + threaded(3);
}
