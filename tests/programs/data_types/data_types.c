/* One object of every kind of C type, for the evaluator and the printers. */
#include "runtime.h"

struct hidden; /* defined in hidden.c */
struct pt { int x, y; };
struct bits { unsigned before : 2; int small : 3; unsigned after : 11; long long wide : 40; };
struct outer { char tag; struct pt inner; struct bits flags; int* p; union { int whole; unsigned char part[4]; }; };
/* Without padding, i starts at byte 1, and across starts 3 bits into byte 5, so its 63 bits touch
   nine bytes. */
struct __attribute__((packed)) tight { char c; int i; unsigned low : 3; unsigned long long across : 63; short s; };
struct node { int key; struct node* next; };
enum color { RED, GREEN = 5, BLUE };
enum mask { A = 1, B = 4 };
typedef __WCHAR_TYPE__ wchar_t;
typedef int lanes __attribute__((vector_size(16)));

extern struct hidden* secret;
int arr[5] = {1, 2, 3, 4, 5};
int grid[2][3] = {{1, 2, 3}, {4, 5, 6}};
int zeros[300];
struct outer s = {'t', {10, 20}, {3, -2, 1000, -5}, arr, {0x01020304}};
struct tight tight = {'c', -7, 5, 0x7edcba9876543210ull, 9};
/* last is defined ahead of first, which takes its address; its null next ends the list. */
struct node last = {2, 0}, first = {1, &last};
enum color color = GREEN;
/* Gives 5, which no enumerator of mask has by itself. */
enum mask mask = A | B;
float tenth = 0.1f;
/* The smallest positive double, a subnormal. */
double tiny = 5e-324;
long double precise = 2.5L;
unsigned long long huge = 18446744073709551615ull;
float _Complex plane = 1.5f + 2.0if;
lanes quad = {1, 2, 3, 4};
wchar_t wide[] = L"hi\x4e2d";
unsigned short narrow[] = {'o', 'k', 0};
/* An octal escape ends after three digits, so this is the byte 1 followed by the character 2;
   zeros fill the rest. */
char padded[20] = "xaaaaaaaaaaaaay\0012";
const char* greeting = "hello";
int calls;

int twice(int n)
{
    ++calls;
    return 2 * n;
}

int (*fp)(int) = twice;
int (*no_function)(int);

int sum(struct pt p)
{
    return p.x + p.y;
}

int main(void)
{
    int n = 2;
    struct hidden* h = secret;
    n = twice(n);
    n += sum(s.inner);
    /* twice gives 4 and sum adds 30, so n is 34 and the status 0. */
    return h && n != 34;
}
