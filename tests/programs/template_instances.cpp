// Instances of function templates, whose manglings hold their return types: two of one template, a member template
// that returns a reference, and one that returns a pointer to a function.
namespace shapes {

template <class T>
T twice(T value)
{
    return value + value;
}

struct Counter {
    int total = 0;

    template <int Step>
    int& advance()
    {
        total += Step;
        return total;
    }
};

int negate(int value)
{
    return -value;
}

template <class T>
int (*chooser(T))(int)
{
    return negate;
}

} // namespace shapes

int main()
{
    shapes::Counter counter;
    counter.advance<2>();
    int (*chosen)(int) = shapes::chooser<short>(1);
    return shapes::twice<int>(3) + static_cast<int>(shapes::twice<double>(0.5)) + chosen(counter.total);
}
