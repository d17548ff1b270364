#include "cli/page_settings.h"

#include "cli/setting.h"
#include "common/options.h"
#include "ui/escapes.h"
#include "ui/pager.h"

namespace kiv {

void register_page_settings()
{
    add_setshow_uinteger_cmd(chars_per_line, {.name = "width",
                                              .category = command_class::support,
                                              .set_doc = "Set number of characters kiv thinks are in a line.",
                                              .show_doc = "Show number of characters kiv thinks are in a line.",
                                              .show_format = "Number of characters kiv thinks are in a line is %s.\n",
                                              .after_set = [](bool) { apply_screen_size(); }});
    add_setshow_uinteger_cmd(page_height, {.name = "height",
                                           .category = command_class::support,
                                           .set_doc = "Set number of lines kiv thinks are in a page.",
                                           .show_doc = "Show number of lines kiv thinks are in a page.",
                                           .show_format = "Number of lines kiv thinks are in a page is %s.\n",
                                           .after_set = [](bool) { apply_screen_size(); }});
    setup_page_size();
    add_setshow_boolean_cmd(pagination_on, {.name = "pagination",
                                            .category = command_class::support,
                                            .set_doc = "Set state of pagination.",
                                            .show_doc = "Show state of pagination.",
                                            .show_format = "State of pagination is %s.\n"});
    if (xdb_compat) {
        const command_handler enable = [](std::string_view, bool) { pagination_on = true; };
        const command_handler disable = [](std::string_view, bool) { pagination_on = false; };
        add_top_command("am", command_class::support, enable, "Enable pagination");
        add_top_command("sm", command_class::support, disable, "Disable pagination");
    }
    add_setshow_boolean_cmd(print_sevenbit_strings,
                            {.name = "sevenbit-strings",
                             .category = command_class::support,
                             .lists = print_settings_lists,
                             .set_doc = "Set printing of 8-bit characters in strings as \\nnn.",
                             .show_doc = "Show printing of 8-bit characters in strings as \\nnn.",
                             .show_format = "Printing of 8-bit characters in strings as \\nnn is %s.\n"});
    add_setshow_boolean_cmd(debug_timestamp,
                            {.name = "timestamp",
                             .category = command_class::internals,
                             .lists = debug_settings,
                             .set_doc = "Set timestamping of debugging messages.",
                             .show_doc = "Show timestamping of debugging messages.",
                             .help_doc = "When set, debugging messages will be marked with seconds and microseconds.",
                             .show_format = "Timestamping debugging messages is %s.\n"});
}

} // namespace kiv
