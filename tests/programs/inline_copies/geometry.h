// A method and a function template in a namespace, which each unit that calls them may have inlined.
#pragma once

namespace geo {

struct box {
    int w;
    int area() const { return w * w; }
};

template <typename T>
T larger(T a, T b)
{
    return a > b ? a : b;
}

} // namespace geo

int measure(geo::box* b);
int third(geo::box* b);
