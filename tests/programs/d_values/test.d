// Dynamic arrays and a structure of a module, and a function that D names by its module.
module test;

struct Point
{
    int x;
    int y;
}

__gshared int[3] fixed = [1, 2, 3];
__gshared Point spot = Point(3, -4);

void foo(int n)
{
    int[] numbers = fixed[];
    string word = "abc";
    int[] none = null;
    spot.x = n + cast(int) (numbers.length + word.length + none.length);
}

extern (C) int main()
{
    foo(1);
    return 0;
}
