#include "common/observers.h"

#include "common/errors.h"

namespace kiv {

void warn_observer_not_attached()
{
    report_warning("Failed to detach observer");
}

} // namespace kiv
