// What other modules ask of the languages that do not exist yet. Each answers that there is nothing of its kind.
#include "common/errors.h"
#include "lang/ada/ada.h"
#include "lang/objc/objc.h"

namespace kiv {

value* ada_convert_actual(value* actual, type*)
{
    return actual;
}

value* ada_to_fixed_value(value* v)
{
    return v;
}

core_addr lookup_objc_selector(kivarch*, std::string_view)
{
    return 0;
}

value* value_nsstring(kivarch*, std::string_view)
{
    throw_formatted_error("Objective-C string objects are not supported.");
}

std::vector<std::string> find_imps(std::string_view&)
{
    return {};
}

} // namespace kiv
