/*
 * Computes measure from pair, whose constant initialization precedes every dynamic initializer
 * that calls it.
 */
#include "shapes.h"

static shapes::grid<long, 2> pair = {{5, 6}};

int measure(int n)
{
    return shapes::twice(n) + static_cast<int>(pair.sum()) + shapes::largest(n, 1);
}

static int early = measure(1);
