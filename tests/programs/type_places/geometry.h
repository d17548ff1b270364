// Types that both units of the program define.
namespace geo {
struct point {
    int x, y;
};
typedef point offset;

class shape {
public:
    int area() const;
    point origin;

private:
    int sides = 0;
};
} // namespace geo

int measure(const geo::shape& which);
