// A unit whose copy of helper is dropped: what the debug information says of it lies at address 0.
#include "common.h"

int main()
{
    int sum = ext::helper(1);
    sum += fa(2);
    return sum - 10;
}
