/* Handlers of signals, which the system keeps. */
#include "internal.h"

REPLACEABLE sighandler_t signal(int number, sighandler_t handler)
{
    return __services->signal(number, handler);
}
