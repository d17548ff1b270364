// Functions of C++ linkage that bear the names of the run-time's hooks. They are not those hooks: the run-time's are
// C functions, known by their linkage names.
#include "runtime.h"

int siglongjmp(int value)
{
    return value + 1;
}

int _ovly_debug_event(int value)
{
    return value - 1;
}

int main()
{
    return siglongjmp(1) + _ovly_debug_event(1) - 2;
}
