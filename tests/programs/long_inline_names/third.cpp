// A unit with inlined copies alone.
#include "measurements.h"

int measure_it_once_more(measurements::rectangular_surface* surface)
{
    return measurements::the_larger_of_two_values(surface->width, 5) * surface->covered_area_in_squares();
}
