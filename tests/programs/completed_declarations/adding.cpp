/*
 * Adds an int, so this unit instantiates add<int> alone.
 */
#include "result.h"

int add_number(int base)
{
    Result r{base};
    return r.add(2);
}
