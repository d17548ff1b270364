// Calls a function of the header that no other unit calls.
#include "shared.h"

// Symbols enough that a few names are looked up in this unit by name rather than by passing over all.
int spare00, spare01, spare02, spare03, spare04, spare05, spare06, spare07, spare08, spare09, spare10, spare11;
int spare12, spare13, spare14, spare15, spare16, spare17, spare18, spare19, spare20, spare21, spare22, spare23;
int spare24, spare25, spare26, spare27, spare28, spare29, spare30, spare31, spare32, spare33, spare34, spare35;

// Two functions whose names differ in case alone.
int Differ_in_case(int x)
{
    return x + 2;
}

int differ_in_case(int x)
{
    return x + 3;
}

int main()
{
    return only_in_first(1) + in_first_and_second(2) + twice(3) + second(4) + third(5) + Differ_in_case(6) +
               differ_in_case(7) ==
           0;
}
