// Two units, with functions that have linkage names and some that have none.
#include "shapes.h"

int folded_first(int n);
int folded_second(int n);

extern "C" int plain_c(int n)
{
    return n + 1;
}

static int counted = measure(3);

namespace {

int hidden(int n)
{
    auto add = [n](int m) { return n + m; };
    return add(shapes::twice(n));
}

} // namespace

int main()
{
    shapes::grid<int, 4> g{{1, 2, 3, 4}};
    int total = g.sum() + hidden(counted) + plain_c(2) + folded_first(1) + folded_second(2);
    {
        int inner = shapes::largest(total, 7);
        total += inner;
    }
    return total == 0;
}
