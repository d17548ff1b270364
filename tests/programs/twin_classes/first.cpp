// Two units that each define a class of one name, each its own way.
struct Shape {
    int sides;
};

int area();

int main()
{
    Shape square{4};
    return square.sides + area();
}
