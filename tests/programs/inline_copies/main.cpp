// Inlined copies of the method and of the template, in a unit of their own.
#include "geometry.h"

__attribute__((noinline)) int use(geo::box* b)
{
    return b->area() + geo::larger(b->w, 4);
}

int main()
{
    geo::box b{3};
    return use(&b) + measure(&b) + third(&b) == 0;
}
