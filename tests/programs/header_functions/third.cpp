// Includes the header and calls none of its functions.
#include "shared.h"

int third(int x)
{
    return x - 1;
}
