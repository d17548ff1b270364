/* The arithmetic that the compilers leave to a library, mostly on 64-bit integers. */
#include "internal.h"

typedef unsigned long long u64;
typedef long long s64;

static const double two_to_32 = 4294967296.0;

static u64 __join(unsigned high, unsigned low)
{
    return (u64)high << 32 | low;
}

static u64 __magnitude(s64 value)
{
    return value < 0 ? -(u64)value : (u64)value;
}

static u64 __divide(u64 dividend, u64 divisor, u64* remainder)
{
    u64 rest = 0;

    if (!((dividend | divisor) >> 32)) {
        *remainder = (unsigned)dividend % (unsigned)divisor;
        return (unsigned)dividend / (unsigned)divisor;
    }
    /* The quotient's bits enter the dividend from the right as its own leave on the left. */
    for (int i = 0; i < 64; i++) {
        int overflow = rest >> 63;

        rest = rest << 1 | dividend >> 63;
        dividend <<= 1;
        if (overflow || rest >= divisor) {
            rest -= divisor;
            dividend |= 1;
        }
    }
    *remainder = rest;
    return dividend;
}

u64 __udivdi3(u64 a, u64 b)
{
    u64 remainder;
    return __divide(a, b, &remainder);
}

u64 __umoddi3(u64 a, u64 b)
{
    u64 remainder;
    __divide(a, b, &remainder);
    return remainder;
}

s64 __divdi3(s64 a, s64 b)
{
    u64 quotient = __udivdi3(__magnitude(a), __magnitude(b));
    return (a < 0) != (b < 0) ? -quotient : quotient;
}

s64 __moddi3(s64 a, s64 b)
{
    u64 remainder = __umoddi3(__magnitude(a), __magnitude(b));
    return a < 0 ? -remainder : remainder;
}

/* clang, which compiles this file, expands 64-bit shifts and comparisons in line. */
u64 __ashldi3(u64 a, int count)
{
    return a << count;
}

u64 __lshrdi3(u64 a, int count)
{
    return a >> count;
}

s64 __ashrdi3(s64 a, int count)
{
    return a >> count;
}

int __cmpdi2(s64 a, s64 b)
{
    return a < b ? 0 : a == b ? 1 : 2;
}

int __ucmpdi2(u64 a, u64 b)
{
    return a < b ? 0 : a == b ? 1 : 2;
}

int __popcountsi2(unsigned a)
{
    return __builtin_popcount(a);
}

int __popcountdi2(u64 a)
{
    return __builtin_popcountll(a);
}

int __ctzdi2(u64 a)
{
    return __builtin_ctzll(a);
}

u64 __bswapdi2(u64 a)
{
    return __builtin_bswap64(a);
}

double __floatundidf(u64 a)
{
    return (unsigned)(a >> 32) * two_to_32 + (unsigned)a;
}

double __floatdidf(s64 a)
{
    return (int)(a >> 32) * two_to_32 + (unsigned)a;
}

/* The bits that a double cannot hold are folded into one, so that the result is rounded only once. */
float __floatundisf(u64 a)
{
    if (a >> 53 && a & 0x7ff)
        a = (a & ~0x7ffull) | 0x800;
    return __floatundidf(a);
}

float __floatdisf(s64 a)
{
    return a < 0 ? -__floatundisf(__magnitude(a)) : __floatundisf(a);
}

u64 __fixunsdfdi(double a)
{
    unsigned high = a / two_to_32;
    return __join(high, a - high * two_to_32);
}

s64 __fixdfdi(double a)
{
    return a < 0 ? -__fixunsdfdi(-a) : __fixunsdfdi(a);
}

u64 __fixunssfdi(float a)
{
    return __fixunsdfdi(a);
}

s64 __fixsfdi(float a)
{
    return __fixdfdi(a);
}
