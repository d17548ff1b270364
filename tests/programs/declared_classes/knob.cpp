// Uses the types declared in the class, and the class only through a pointer.
#include "dial.h"

panel::Dial::level turned = 3;
panel::Dial::mode chosen = panel::Dial::on;
panel::Dial::plate<char> front = {4};

int turn(const panel::Dial* dial)
{
    return (dial ? dial->setting : 0) + turned + chosen + front.screws;
}
