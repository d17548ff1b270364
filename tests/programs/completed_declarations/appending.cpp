/*
 * Adds a character, so this unit instantiates add<char> alone.
 */
#include "result.h"

int add_letter(int base)
{
    Result r{base};
    return r.add('c');
}
