/* The program works out each expression of the list itself, into a variable of the expression's own type, so
   that the debugger's evaluation of the same text can be compared with what the compiler made of it. It does so
   twice, the second time after the debugger has written the operands. */
#include "runtime.h"

// The fields have widths that fill no whole type. With signed plain int fields, as in GCC, mid
// ranges from -16 to 15, and sign can hold only 0 and -1.
struct flags { unsigned low : 3; int mid : 5; unsigned long long wide : 41; int sign : 1; };
// Packing removes the padding, so total starts at byte 1 and delta at byte 9, both unaligned.
struct __attribute__((packed)) record { char tag; unsigned long long total; short delta; unsigned odd : 7; };
// The three members share storage: -1.25f reads as 0xbfa00000 through bits, while the order of
// bytes depends on the target.
union number { float f; unsigned bits; unsigned char bytes[4]; };

struct flags flags = {5, -11, 0x1234567890ull, -1};
struct record record = {'r', 0xfedcba9876543210ull, -300, 99};
union number number = {.f = -1.25f};
long long big = -0x123456789abcll;
// Lies 16 below 2 to the 64th, so e17, which adds 32, wraps round to 16.
unsigned long long ubig = 0xfffffffffffffff0ull;
double ratio = 2.0 / 3.0;
float third = 1.0f / 3.0f;
signed char small = -100;
short cube[2][3][4];

// Each entry pairs a result variable with its expression. Results worth knowing in the first
// round: e1 is 5 * 3 - 11 = 4; e8 is -300 * 99 + 114 = -29586; e18 is 1, because big is converted
// to unsigned before the division; e23 drops the fraction and gives -66; e26 is 121 - 12 = 109;
// e27 is 23 elements of 2 bytes, 46; e29 is 156; e30 is 99 >> 2 = 24.
#define EXPRESSIONS(X)                                                                                                 \
    X(e1, flags.low * 3 + flags.mid)                                                                                   \
    X(e2, flags.wide >> 7)                                                                                             \
    X(e3, flags.wide / 3 + flags.wide % 1000)                                                                          \
    X(e4, flags.sign * 7 - flags.mid)                                                                                  \
    X(e5, record.total / 3)                                                                                            \
    X(e6, record.total % 1000003)                                                                                      \
    X(e7, record.total >> 33)                                                                                          \
    X(e8, record.delta * record.odd + record.tag)                                                                      \
    X(e9, number.bits)                                                                                                 \
    X(e10, number.bytes[0] * 256 + number.bytes[1])                                                                    \
    X(e11, number.f * 4)                                                                                               \
    X(e12, big / 7 + big % 7)                                                                                          \
    X(e13, big * -3)                                                                                                   \
    X(e14, (unsigned) big)                                                                                             \
    X(e15, (short) big)                                                                                                \
    X(e16, big >> 20)                                                                                                  \
    X(e17, ubig + 32)                                                                                                  \
    X(e18, ubig / big)                                                                                                 \
    X(e19, ratio * 3)                                                                                                  \
    X(e20, (float) ratio)                                                                                              \
    X(e21, third * 3)                                                                                                  \
    X(e22, third + ratio)                                                                                              \
    X(e23, (int) (ratio * -100))                                                                                       \
    X(e24, (long long) -2.5e12)                                                                                        \
    X(e25, cube[1][2][3])                                                                                              \
    X(e26, *(*(cube[1] + 2) + 1) - cube[0][1][2])                                                                      \
    X(e27, (char*) &cube[1][2][3] - (char*) cube)                                                                      \
    X(e28, small * small / 3)                                                                                          \
    X(e29, (unsigned char) small)                                                                                      \
    X(e30, ~small >> 2)

// __typeof__ takes the type without evaluating the expression, so the variable gets the type after
// promotion: e28 is an int although small is a signed char.
#define DECLARE(name, expression) __typeof__(expression) name;
// Has to follow the operands, whose declarations the types are drawn from.
EXPRESSIONS(DECLARE)

// A place to stop at when each round is done; to the optimiser it may read and write any variable.
__attribute__((noinline)) void computed(void) { __asm__ volatile("" ::: "memory"); }

// Stores all results before it calls computed, whose memory clobber forces them out of registers.
// The same clobber makes the next round read the operands afresh.
void compute(void)
{
// Expands the same list again, so declaration and assignment cannot drift apart.
#define COMPUTE(name, expression) name = expression;
    EXPRESSIONS(COMPUTE)
    computed();
}

int main(void)
{
    // Each element spells its own indices, so cube[1][2][3] is 123. The loops must run before the
    // first round, which reads the array for e25 and e26.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 4; ++k)
                cube[i][j][k] = i * 100 + j * 10 + k;
    compute();
    // Repeats the work with whatever the operands hold by now; values changed while stopped in
    // computed show up here.
    compute();
    return 0;
}
