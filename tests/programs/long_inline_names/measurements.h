// Inline functions whose names are long, as most names of a large C++ program are, which each unit that calls them
// may have inlined.
#pragma once

namespace measurements {

struct rectangular_surface {
    int width;
    int covered_area_in_squares() const { return width * width; }
};

template <typename Value>
Value the_larger_of_two_values(Value first, Value second)
{
    return first > second ? first : second;
}

} // namespace measurements

int measure_the_surface(measurements::rectangular_surface* surface);
int measure_it_once_more(measurements::rectangular_surface* surface);
