// Shares one function of the header with the first unit, and calls an overload of another that no other unit calls.
#include "shared.h"

int second(int x)
{
    return in_first_and_second(x) + twice(1.5);
}
