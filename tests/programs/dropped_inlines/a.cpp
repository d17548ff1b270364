// The unit whose copy of helper the linker keeps.
#include "common.h"

int fa(int x)
{
    return ext::helper(x);
}
