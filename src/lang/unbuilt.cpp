// What other modules ask of the languages that do not exist yet. Each answers that there is nothing of its kind.
#include "common/errors.h"
#include "lang/ada/ada.h"

namespace kiv {

value* ada_convert_actual(value* actual, type*)
{
    return actual;
}

value* ada_to_fixed_value(value* v)
{
    return v;
}

} // namespace kiv
