// A unit with inlined copies alone.
#include "geometry.h"

int third(geo::box* b)
{
    return geo::larger(b->w, 5) * b->area();
}
