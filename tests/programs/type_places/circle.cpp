// The unit of circles, with main.
#include "geometry.h"

namespace geo {
struct circle : shape {
    int radius;
};
enum class tint { pale, deep };
} // namespace geo

geo::circle ring;
geo::tint ring_tint = geo::tint::deep;

int main()
{
    ring.radius = 3;
    return measure(ring);
}
