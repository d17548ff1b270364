// The first unit to define Rack<int>, with one of its pegs.
#include "rack.h"

Rack<int> left_rack = {1};
Rack<int>::Peg<char> left_peg = {2, 'l'};

int hang_left()
{
    return left_rack.base + left_peg.held + left_peg.hung;
}
