// Functions of a header that every unit includes, each emitted only in the units that call it.
#pragma once

inline int only_in_first(int x)
{
    return x + 1;
}

inline int in_first_and_second(int x)
{
    return x * 2;
}

inline int twice(int x)
{
    return x + x;
}

inline int twice(double x)
{
    return static_cast<int>(x + x);
}

int second(int x);
int third(int x);
