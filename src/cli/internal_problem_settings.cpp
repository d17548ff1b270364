// "maintenance set internal-error" and "maintenance set internal-warning", with their "show" counterparts.
#include "cli/setting.h"
#include "ui/internal_problems.h"
#include "utility/format.h"

namespace kiv {
namespace {

constexpr const char* policy_names[] = {"ask", "yes", "no"};

struct problem_settings {
    internal_problem_kind& kind;
    command_list set_commands;
    command_list show_commands;
};

problem_settings internal_error_settings{internal_error_kind};
problem_settings internal_warning_settings{internal_warning_kind};

void register_internal_problem_settings(problem_settings& settings)
{
    internal_problem_kind& kind = settings.kind;
    constexpr command_class internals = command_class::internals;
    const char* name = kind.name;
    const setting_lists lists{&settings.set_commands, &settings.show_commands};

    add_prefix_cmd(name, internals, real_command_noop, string_printf("Configure what KIV does when %s is detected.", name),
                   settings.set_commands, string_printf("maintenance set %s ", name), false, maintenancesetlist);
    add_prefix_cmd(name, internals, real_command_noop, string_printf("Show what KIV does when %s is detected.", name),
                   settings.show_commands, string_printf("maintenance show %s ", name), false, maintenanceshowlist);
    add_setshow_enum_cmd(kind.quit, policy_names,
                         {.name = "quit",
                          .category = internals,
                          .lists = lists,
                          .set_doc = string_printf("Set whether KIV should quit when an %s is detected", name),
                          .show_doc = string_printf("Show whether KIV will quit when an %s is detected", name)});
    add_setshow_enum_cmd(
        kind.core_file, policy_names,
        {.name = "corefile",
         .category = internals,
         .lists = lists,
         .set_doc = string_printf("Set whether KIV should create a core file of KIV when %s is detected", name),
         .show_doc = string_printf("Show whether KIV will create a core file of KIV when %s is detected", name)});
}

} // namespace

void _initialize_internal_problems()
{
    register_internal_problem_settings(internal_error_settings);
    register_internal_problem_settings(internal_warning_settings);
}

} // namespace kiv
