// The unit of squares, read second.
#include "geometry.h"

namespace geo {
struct square : shape {
    int side;
    struct {
        int red, green;
    } paint;
    int corners() const { return 4; }
};
typedef square block;
} // namespace geo

// sides starts at 0 and nothing here changes it, so the product is 0.
int geo::shape::area() const
{
    return sides * origin.x;
}

int measure(const geo::shape& which)
{
    struct note {
        int seen;
    } kept = {which.area()};
    geo::block sample{};
    geo::offset moved = which.origin;
    sample.side = kept.seen + moved.y;
    // For main's ring, area and origin.y are both 0, which leaves the 4 corners.
    return sample.side + sample.corners();
}
