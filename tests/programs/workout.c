/* Ordinary C that makes the compilers use much of the instruction set. It prints the same on any machine. */
#ifdef ON_HOST
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#else
#include "runtime.h"
#endif
#include <stdarg.h>
#include <stdint.h>

#define APART __attribute__((noinline))

struct record {
    int8_t small;
    int16_t medium;
    unsigned low : 3, high : 11;
    signed narrow : 5;
    int64_t large;
    float ratio;
    char name[23];
};

static uint64_t seed = 1, digest;
static jmp_buf escape;

static uint32_t next(void)
{
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return seed >> 32;
}

static uint64_t next_wide(void)
{
    uint64_t high = next();
    uint64_t value = high << 32 | next();
    return value >> next() % 64;
}

static void mix(uint64_t value)
{
    digest = (digest << 7 | digest >> 57) ^ value;
    digest *= 0x100000001b3ull;
}

static void mix_double(double value)
{
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    mix(bits);
}

APART static void words(uint32_t a, uint32_t b)
{
    int32_t x = a, y = b | 2;
    mix(a / (b | 1) + a % (b | 1));
    mix(x / y + x % y + x / 16 + x / 7);
    mix(a << b % 32 | a >> (32 - b) % 32);
    mix(x >> b % 32);
    mix(__builtin_clz(a | 1) + __builtin_ctz(b | 256) + __builtin_popcount(a));
    mix(__builtin_bswap32(a) + __builtin_bswap16(b));
    mix((x < y) + 2 * (a <= b) + 4 * (x == 0) + 8 * (x > 0 && y < 0 ? a < b : a > b));
    mix((int8_t)a + (int16_t)b + (~(a & b) ^ (a | ~b)));
}

APART static void wide_words(uint64_t a, uint64_t b)
{
    int64_t x = a * 3, y = b | 2;
    mix(a + b);
    mix(a - b);
    mix(-a * b);
    mix(a / (b | 1) + a % (b | 1));
    mix((uint64_t)(x / y) + (uint64_t)(x % y));
    mix(a << b % 64 ^ a >> b % 64 ^ (uint64_t)(x >> b % 64));
    mix((x < y) + 2 * (a > b));
    mix_double((double)x);
    mix_double((double)a);
    mix_double((float)x);
    mix_double((float)a);
    mix((int64_t)(x / 8.0) + (uint64_t)(a / 4.0) + (int64_t)((float)x / 8));
}

APART static void reals(int32_t a, uint32_t b)
{
    double x = a / 1024.0, y = b + 1.0;
    float f = a, g = (float)b + 1;
    mix_double(x / y);
    mix_double(x - y);
    mix_double(f / g);
    mix_double(f * g);
    mix_double(x < y ? -x : x < 0 ? -y : y);
    mix((int32_t)x + (uint32_t)(y - 1) + (x >= f) + 2 * (f <= g));

    /* Exact, so that it does not matter whether they are fused. */
    mix_double((a % 1000) * 0.5 * (b % 1000) + x);
    mix_double((float)(a % 100) * (float)(b % 100) - 7.0f);
}

APART static struct record changed(struct record r, uint32_t by)
{
    r.small = r.small + by % 100;
    r.medium = r.medium ^ by;
    r.low += by;
    r.high ^= by >> 4;
    r.narrow = by % 31 - 15;
    r.large -= by;
    r.ratio = r.medium / 4.0f;
    memmove(r.name + 1, r.name, sizeof r.name - 2);
    r.name[0] = 'a' + by % 26;
    return r;
}

APART static double total(int count, ...)
{
    va_list arguments;
    double sum = 0;

    va_start(arguments, count);
    while (count--) {
        sum += va_arg(arguments, int);
        sum += va_arg(arguments, double);
    }
    va_end(arguments);
    return sum;
}

APART static int classify(unsigned n)
{
    switch (n % 9) {
    case 0: return next() % 5;
    case 1: return n >> 3;
    case 2: mix(n); return 2;
    case 3: return n % 11;
    case 5: return classify(n / 9) + 1;
    case 6: return -4;
    case 7: return n / 1000;
    default: return 0;
    }
}

static int ascending(int16_t a, int16_t b)
{
    return a > b;
}

static int descending(int16_t a, int16_t b)
{
    return a < b;
}

static int (*const orders[])(int16_t, int16_t) = {ascending, descending};

APART static void sort(int16_t* values, int count, int (*after)(int16_t, int16_t))
{
    for (int i = 1; i < count; i++) {
        int16_t moving = values[i], *place = values + i;
        for (; place > values && after(place[-1], moving); place--)
            *place = place[-1];
        *place = moving;
    }
}

APART static void sorting(int count)
{
    int16_t values[count];
    for (int i = 0; i < count; i++)
        values[i] = next();
    sort(values, count, orders[count % 2]);
    for (int i = 0; i < count; i++)
        mix(values[i]);
}

static void report(const char* subject)
{
    printf("%-8s %llx\n", subject, (unsigned long long)digest);
}

int main(void)
{
    static struct record r;
    int* counter = calloc(1, sizeof *counter);

    for (int i = 0; i < 200; i++) {
        uint32_t a = next();
        words(a, next() >> i % 32);
    }
    report("words");
    for (int i = 0; i < 200; i++) {
        uint64_t a = next_wide();
        wide_words(a, next_wide());
    }
    report("wide");
    for (int i = 0; i < 200; i++) {
        int32_t a = next();
        reals(a, next() >> i % 32);
    }
    report("reals");
    for (int i = 0; i < 200; i++) {
        r = changed(r, next());
        mix(r.small + r.medium + r.low + r.high + r.narrow + r.large + (int)r.ratio);
        mix(classify(next()));
        mix(__sync_add_and_fetch(counter, i));
        sorting(i % 20 + 1);
    }
    report(r.name);
    printf("%.3f\n", total(9, 1, .5, 2, .25, 3, .125, 4, 1., 5, 2., 6, 3., 7, 4., 8, 5., 9, -6.));
    if (!setjmp(escape))
        longjmp(escape, 1);
    exit(0);
}
