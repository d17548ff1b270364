// Gives area a two-double Shape of its own; 2.0 by 3.0 returns 6.
struct Shape {
    double width;
    double height;
};

int area()
{
    Shape box{2.0, 3.0};
    return static_cast<int>(box.width * box.height);
}
