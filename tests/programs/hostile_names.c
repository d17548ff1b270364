/* Names that hold control characters: a source file whose name holds a line end with a command after it, and a
   function whose linker name would retitle a terminal. */
#include "runtime.h"

int retitle(int x) __asm__("\033]0;owned\007");

int retitle(int x)
{
    return x * 2;
}

#line 1 "evil\nshell touch pwned"
int evil_lines(int x)
{
    return retitle(x) + 1;
}

#line 20 "hostile_names.c"
int main(void)
{
    return evil_lines(20);
}
