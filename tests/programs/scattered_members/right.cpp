// A later unit that defines Rack<int> with another peg, and classes nested in its anonymous namespace.
#include "rack.h"

namespace {
namespace hidden {
template <class T>
struct Cell {
    struct Lock {
        int code;
    };
    T value;
};
struct Drawer {
    struct Knob {
        short turns;
    };
};
} // namespace hidden
} // namespace

Rack<int> right_rack = {3};
Rack<int>::Peg<long> right_peg = {4, 5};
hidden::Cell<short>::Lock right_lock = {6};
hidden::Drawer::Knob right_knob = {7};

int hang_right()
{
    return right_rack.base + right_peg.held + static_cast<int>(right_peg.hung) + right_lock.code + right_knob.turns;
}
