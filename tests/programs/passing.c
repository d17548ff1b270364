/* Values of each kind handed to functions and back, including a variadic function. */
#include <stdarg.h>
#include "runtime.h"

struct pair {
    char tag;
    short count;
};

struct wide {
    int a, b, c, d, e;
};

union word {
    int whole;
    unsigned char bytes[4];
};

union mixed {
    double real;
    int halves[2];
};

char letter = 'q';
struct wide wide_value = {1, 2, 3, 4, 5};
union word word_value = {0x01020304};
int numbers[4] = {10, 20, 30, 40};

char next_letter(char c)
{
    return c + 1;
}

unsigned char low_byte(unsigned int n)
{
    return n & 0xff;
}

short negate_short(short n)
{
    /* The negation is done in int and narrowed again on return. */
    return -n;
}

float halve(float f)
{
    return f / 2;
}

long long widen(int high, int low)
{
    /* The cast to unsigned keeps a negative low from spreading its sign over the high half.
       widen(1, 2) gives 0x100000002, which is 4294967298. */
    return ((long long)high << 32) | (unsigned int)low;
}

/* Seven ints come first, so under the 32-bit PowerPC convention one of the eight general argument
   registers is left, and h travels on the stack. */
long long late_wide(int a, int b, int c, int d, int e, int f, int g, long long h)
{
    return a + b + c + d + e + f + g + h;
}

int* element(int* base, int index)
{
    return base + index;
}

const char* name_of(int n)
{
    return n == 1 ? "one" : "other";
}

struct pair make_pair(char tag, short count)
{
    struct pair result = {tag, count};
    return result;
}

int pair_total(struct pair p)
{
    /* Both members are promoted to int before the addition: 'a' is 97, so {'a', 3} gives 100. */
    return p.tag + p.count;
}

struct wide make_wide(int base)
{
    struct wide result = {base, base + 1, base + 2, base + 3, base + 4};
    return result;
}

int wide_total(struct wide w)
{
    return w.a + w.b + w.c + w.d + w.e;
}

union word swap_bytes(union word w)
{
    union word result;
    /* Each byte comes from its mirror position, so 0x01020304 becomes 0x04030201 in either byte
       order. */
    for (int i = 0; i < 4; i++)
        result.bytes[i] = w.bytes[3 - i];
    return result;
}

union mixed as_mixed(double d)
{
    union mixed result;
    /* Only the bits are shared, nothing is converted: on a big-endian machine 1.0 leaves
       0x3ff00000 in halves[0]. */
    result.real = d;
    return result;
}

/* The count is the only sign of where the arguments end, so it must not exceed the ints that
   follow it. */
int sum_ints(int count, ...)
{
    va_list args;
    va_start(args, count);
    int total = 0;
    for (int i = 0; i < count; i++)
        total += va_arg(args, int);
    va_end(args);
    return total;
}

/* Each argument must be a double, which a float becomes by itself when passed here, but an int
   does not. */
double sum_reals(int count, ...)
{
    va_list args;
    va_start(args, count);
    double total = 0;
    for (int i = 0; i < count; i++)
        total += va_arg(args, double);
    va_end(args);
    return total;
}

void touch(int* p)
{
    *p += 1;
}

int main(void)
{
    int counter = 0;
    /* The counter must be 1 from here on: it is the base of make_wide, whose members then add up
       to 15, and it makes the exit code 0. */
    touch(&counter);
    struct wide w = make_wide(counter);
    union word swapped = swap_bytes(word_value);
    char c = next_letter(letter);
    unsigned char low = low_byte(0x1234);
    short negated = negate_short(5);
    float half = halve(3.0f);
    long long wide = widen(1, 2);
    int* third = element(numbers, 2);
    const char* name = name_of(1);
    struct pair p = make_pair('a', 3);
    union mixed m = as_mixed(1.0);
    printf("%c %d %d %d %x\n", c, half == 1.5f, sum_ints(3, 1, 2, 3), wide_total(w), swapped.whole);
    printf("%d %d %lld %d\n", low, negated, wide, *third);
    printf("%s %d %d %.1f %lld\n", name, pair_total(p), m.halves[0], sum_reals(2, 0.5, 0.25),
           late_wide(1, 2, 3, 4, 5, 6, 7, 8));
    return counter - 1;
}
