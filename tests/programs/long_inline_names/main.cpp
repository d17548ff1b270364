// Inlined copies of the method and of the template, in a unit of their own.
#include "measurements.h"

__attribute__((noinline)) int use_the_surface(measurements::rectangular_surface* surface)
{
    return surface->covered_area_in_squares() + measurements::the_larger_of_two_values(surface->width, 4);
}

int main()
{
    measurements::rectangular_surface surface{3};
    return use_the_surface(&surface) + measure_the_surface(&surface) + measure_it_once_more(&surface) == 0;
}
