/* Calls a function in a loop, and changes a few variables on the way. */
#include "runtime.h"

struct pair {
    int first;
    int second;
};

int total;
struct pair pairs[2] = {{1, 2}, {3, 4}};
struct pair* current = pairs;

int f(int i)
{
    int local = i;
    local += 10;
    printf("%s", "");
    total += i;
    return local;
}

void g(int x)
{
    current->second = x;
    current = &pairs[1];
    pairs[0].second = 2 * x;
}

int main(void)
{
    for (int i = 1; i <= 5; i++)
        f(i);
    g(1);
    g(7);
    return total;
}
