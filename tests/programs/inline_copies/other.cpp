// The out-of-line copies, whose addresses are taken, and further inlined ones.
#include "geometry.h"

int (geo::box::*area_of)() const = &geo::box::area;
int (*larger_of)(int, int) = &geo::larger<int>;

int measure(geo::box* b)
{
    return b->area() + geo::larger(b->w, 2) + (b->*area_of)() + larger_of(1, 2);
}
