// Calls a function of the header that no other unit calls.
#include "shared.h"

int main()
{
    return only_in_first(1) + in_first_and_second(2) + twice(3) + second(4) + third(5) == 0;
}
