/* Functions and variables whose linker names the source chose, in C and in C++: the debugger knows each by the name
   that the linker sees. */
#include "runtime.h"

int doubled(int x) __asm__("twice_over");
static int bumped(int x) __asm__("one_more");
int level __asm__("water_level") = 5;
static int depth __asm__("sea_depth") = 9;

int doubled(int x)
{
    return x * 2;
}

static int bumped(int x)
{
    return x + depth;
}

int scaled_by_tool(int x);

int main(void)
{
    return doubled(level) + bumped(1) + scaled_by_tool(2) == 0;
}
