/* Decimal floating-point objects of each width; needs a compiler that has them. */
#include "runtime.h"

struct price { _Decimal32 net; _Decimal64 tax; _Decimal128 total; };

_Decimal32 small = 1.5df;
_Decimal64 medium = -2.25dd;
_Decimal128 large = 1234567890.0987654321dl;
_Decimal64 rates[3] = {0.1dd, 0.1dd, 0.25dd};
struct price price = {9.99df, 1.90dd, 11.89dl};

int runs;

int main(void)
{
    return runs++;
}
