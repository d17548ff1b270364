/* Arguments and results of every kind that the calling convention tells apart. */
#include "runtime.h"

struct triple {
    int a, b, c;
};

struct shorts {
    short a, b, c;
};

struct triple triple = {1, 2, 3};

/* Weights set most arguments apart in the sum, so a misplaced one changes the result. The call in
   main gives 8708471.0, where the 3000 comes from s.c and the 5000 from single. */
double mixed(int i, long long wide, double real, struct triple s, float single, char c, int j, int k, long long late,
             int last)
{
    return i + wide * 10 + real * 100 + s.c * 1000 + single * 10000 + c + j + k + late * 100000 + last * 1000000;
}

/* The first eight arguments count once; the ninth and the structure behind them have weights of
   their own, as they are the likeliest to leave the registers. */
int nine_words(int a, int b, int c, int d, int e, int f, int g, int h, int i, struct triple s)
{
    return a + b + c + d + e + f + g + h + i * 100 + s.a * 1000 + s.b * 10000 + s.c * 100000;
}

double ten_reals(double a, double b, double c, double d, double e, double f, double g, double h, float i, double j)
{
    return a + b + c + d + e + f + g + h + i * 100 + j * 1000;
}

struct triple shifted(int by, struct triple s)
{
    struct triple result = {s.a + by, s.b + by, s.c + by};
    return result;
}

long long wide_result(void)
{
    /* The halves differ, 1 above and 2 below, so swapped or lost words are noticed. */
    return 0x100000002LL;
}

double real_result(void)
{
    return 2.5;
}

struct shorts shorts_result(void)
{
    struct shorts result = {4, 5, 6};
    return result;
}

struct shorts other_shorts = {7, 8, 9};

/* Three bytes long, a size that fills no register or word. */
struct letters {
    char a, b, c;
} letters_result(void)
{
    struct letters result = {'x', 'y', 'z'};
    return result;
}

int main(void)
{
    printf("%.1f\n", mixed(1, 2, 3.5, triple, 0.5f, 'a', 1, 2, 7, 8));
    long long wide = wide_result();
    double real = real_result();
    struct shorts shorts = shorts_result();
    printf("%lld %.1f %d %d %d\n", wide, real, shorts.a, shorts.b, shorts.c);
    /* shifted returns 2 in a, so the program ends with status 0. */
    return shifted(1, triple).a - 2;
}
