// Variables and functions of an unnamed namespace, which all share the hash of the namespace around it, and a
// function's static.
namespace ns {
namespace {
int first = 1, second = 2, third = 3, fourth = 4, fifth = 5;
int sixth = 6, seventh = 7, eighth = 8, ninth = 9, tenth = 10;

int twice(int n)
{
    return 2 * n;
}

int counted()
{
    static int calls;
    return ++calls;
}
} // namespace

int sum()
{
    return first + second + third + fourth + fifth + sixth + seventh + eighth + ninth + tenth + twice(counted());
}
} // namespace ns

int main()
{
    return ns::sum() == 57 ? 0 : 1;
}
