/*
 * Truncates 3.5 to 3 in a Holder<int>, then adds 'a' (97 in ASCII) to return 100.
 */
#include "holder.h"

int first()
{
    Holder<int> holder(2L);
    holder.take(3.5);
    return holder.plus('a');
}
