/*
 * Truncates 1.5f to 1 and adds it to the held 4, so main returns first() + 5.
 */
#include "holder.h"

int second()
{
    short value = 4;
    Holder<int> holder(value);
    holder.take(static_cast<short&&>(value));
    return holder.plus(1.5f);
}

int main()
{
    return first() + second();
}
