// The out-of-line copies, whose addresses are taken, and further inlined ones.
#include "measurements.h"

int (measurements::rectangular_surface::*area_of)() const = &measurements::rectangular_surface::covered_area_in_squares;
int (*larger_of)(int, int) = &measurements::the_larger_of_two_values<int>;

int measure_the_surface(measurements::rectangular_surface* surface)
{
    return surface->covered_area_in_squares() + measurements::the_larger_of_two_values(surface->width, 2) +
           (surface->*area_of)() + larger_of(1, 2);
}
