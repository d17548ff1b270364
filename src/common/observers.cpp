#include "common/observers.h"

#include "cli/setting.h"
#include "common/errors.h"
#include "ui/output.h"

namespace kiv {

void trace_notification(const char* event)
{
    log_printf("observer_notify_%s() called\n", event);
}

void warn_observer_not_attached()
{
    report_warning("Failed to detach observer");
}

void _initialize_observer()
{
    add_setshow_zinteger_cmd(observer_debug, {.name = "observer",
                                              .category = command_class::internals,
                                              .lists = debug_settings,
                                              .set_doc = "Set observer debugging.",
                                              .show_doc = "Show observer debugging.",
                                              .help_doc = "When non-zero, observer debugging is enabled.",
                                              .show_format = "Observer debugging is %s.\n"});
}

} // namespace kiv
