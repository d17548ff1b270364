// Functions whose names hold the three-way comparison, function types qualified with & and noexcept among template
// arguments, and lambdas in default arguments.
struct Cmp {
    int v;
    int operator<=>(const Cmp& other) const { return v - other.v; }
    template <class T> int operator<=>(T t) const & { return v - t; }
};

int operator<=>(Cmp a, long b)
{
    return a.v - b;
}

template <class F> int probe()
{
    return 1;
}

struct Conv {
    int with_default(int x = [] { return 3; }(), int y = [] { return 4; }()) const { return x + y; }
};

int main()
{
    Cmp a{1}, b{2};
    int r = (a <=> b) + (a <=> 'c') + (a <=> 3L);
    r += probe<void (int, short&) const & noexcept>() + probe<void () &&>() + probe<void (char) noexcept>();
    Conv c;
    return r + c.with_default();
}
