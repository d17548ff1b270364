/* One variable of each kind of type that C has. */
#define LIMIT 3
#define TWICE(x) ((x) * 2)

/* The value 2049 is 2048 + 1, so it needs all 12 bits of code; -3 relies on level being signed. */
struct flags { unsigned ready : 1; int level : 5; unsigned code : 12; char tail; };
/* Packed, the members take 8 + 28 + 7 = 43 bits, and spans crosses byte boundaries. */
struct __attribute__((packed)) tight { char first; unsigned spans : 28; unsigned rest : 7; };
union number { int whole; unsigned char bytes[4]; };
enum colour { RED, GREEN = 5, BLUE = -2 };
enum access { READ = 1, WRITE = 2, EXECUTE = 4 };
struct node { int key; struct node* next; union { short low; char letter; }; };
typedef int (*binary)(int, int);

/* The type is incomplete here; the definition below completes it with three elements. */
extern int declared_first[];
int declared_first[LIMIT] = {7, 8, 9};

struct flags flags = {1, -3, 2049, 't'};
struct tight tight = {'f', 0x9876543, 100};
union number number = {0x01020304};
enum colour colour = BLUE;
enum access access = READ | EXECUTE;
const short grid[2][3] = {{1, 2, 3}, {4, 5, 6}};
/* The node is its own successor, so a walk along next never meets a null pointer. */
struct node ring = {1, &ring, {0x4142}};
_Complex double unit = 1.5;
static volatile long long wide = -5000000000;

static int add(int a, int b)
{
    return a + b;
}

binary operation = add;

int total(const int* restrict items, int count, ...)
{
    /* The length is known only at run time, and count must be above zero. */
    int copy[count];
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        int item = copy[i] = items[i];
        sum = operation(sum, item);
    }
    /* For 7, 8 and 9 the sum is 24; the negative wide adds 1, which the last term takes off again.
       main then subtracts 24 and returns 0. */
    return sum + (wide < 0) - 1;
}

int main(void)
{
    return total(declared_first, LIMIT) - TWICE(12);
}
