/*
 * Doubles a bit-field's -2 to -4, adds the global total in a nested block to get -1, and counts
 * the call.
 */
#include "shapes.h"

static int calls;
int total = 3;

int scale(int by)
{
    int result = by * 2;
    {
        int doubled = result + total;
        result = doubled;
    }
    calls++;
    return result;
}

int main(void)
{
    struct flags state = {1, -2, green};
    enum colour paint = blue;
    int scaled = scale(state.level);
    return scaled + paint + calls - 7;
}
