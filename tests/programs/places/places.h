/* Gives the units that include it common types and one shared function, while each gets its own
   static copy of twice. */
typedef int amount;
struct pair {
    amount left, right;
};
enum shade { light, dark };

int other(int n);

static int twice(int n)
{
    return 2 * n;
}
