// Typedefs of references, for casts that name them.
struct point {
    int x, y;
};
typedef point& point_ref;
typedef const point& point_view;

point origin = {1, 2};
int count = 3;

int main()
{
    point_ref moved = origin;
    point_view seen = origin;
    return moved.x + seen.y;
}
