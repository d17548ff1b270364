// What other modules ask of the languages that do not exist yet. Each answers that there is nothing of its kind.
#include "common/errors.h"
#include "lang/ada/ada.h"
#include "lang/ada/tasks.h"

namespace kiv {

int ada_get_task_number(ptid)
{
    return 0;
}

bool valid_task_id(int)
{
    return false;
}

value* ada_convert_actual(value* actual, type*)
{
    return actual;
}

value* ada_to_fixed_value(value* v)
{
    return v;
}

} // namespace kiv
