// "set debug observer": each notification is logged before its observers are called.
#include "cli/setting.h"
#include "common/observers.h"
#include "ui/output.h"

namespace kiv {

void _initialize_observer()
{
    trace_notification = [](const char* event) { log_printf("observer_notify_%s() called\n", event); };
    add_setshow_zinteger_cmd(observer_debug, {.name = "observer",
                                              .category = command_class::internals,
                                              .lists = debug_settings,
                                              .set_doc = "Set observer debugging.",
                                              .show_doc = "Show observer debugging.",
                                              .help_doc = "When non-zero, observer debugging is enabled.",
                                              .show_format = "Observer debugging is %s.\n"});
}

} // namespace kiv
