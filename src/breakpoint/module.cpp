// The start-up of the breakpoint module, and its general settings.
#include "breakpoint/module.h"

#include "breakpoint/command_lists.h"
#include "breakpoint/creation.h"
#include "breakpoint/location_list.h"
#include "breakpoint/momentary.h"
#include "breakpoint/settings.h"
#include "breakpoint/stop_chain.h"
#include "cli/command.h"
#include "cli/execute.h"
#include "cli/script.h"
#include "common/errors.h"
#include "common/observers.h"
#include "common/scope_guard.h"
#include "run/run_control.h"
#include "ui/output.h"

namespace kiv {

namespace {

// Connects the breakpoint folder to the command interpreter and to the observers. At start-up one
// function installs hooks and observers, registers the settings kept here, and then calls the
// registration function of each group of breakpoint commands. Two settings are private variables
// that the set commands change and that the rest of the program sees through
// `breakpoints_always_inserted` and `pending_break_mode`; two others are plain globals. Nothing
// caches the answers, so a changed setting counts from the next question on.
command_list set_breakpoint_list;
command_list show_breakpoint_list;

// Automatic means that the user is asked. `with_pending_breakpoints_command` overrides the value
// for the length of one command.
auto_boolean pending_setting = auto_boolean::automatic;
// Automatic defers to `non_stop` at each query, so the effective mode can change while this
// variable does not.
auto_boolean always_inserted_setting = auto_boolean::automatic;

// With the automatic setting the value alone does not tell which mode is in force, so the
// effective one is added: with `non_stop` false the line ends in "(currently off)". An explicit on
// or off already says it.
void show_always_inserted(ui_file& stream, std::string_view value_text)
{
    if (always_inserted_setting == auto_boolean::automatic)
        filtered_fprintf(stream, "Always inserted breakpoint mode is %s (currently %s).\n", value_text,
                         breakpoints_always_inserted() ? "on" : "off");
    else
        filtered_fprintf(stream, "Always inserted breakpoint mode is %s.\n", value_text);
}

// A saved breakpoint that may wait for its location is made by this, so that it waits where the file is read, without
// a question, and the reader's own setting holds again after it, whether or not the line succeeds.
void with_pending_breakpoints_command(std::string_view args, bool from_tty)
{
    // Refused before the setting is touched, since there would be no command for it to apply to.
    if (args.empty())
        error_missing_argument("a command that makes a breakpoint");
    // Must be in force before the command runs, because `pending_break_mode` reads the setting at
    // the moment a breakpoint is made. The destructor puts the old value back, also when the
    // command leaves by an exception.
    const scoped_restore make_pending(pending_setting, auto_boolean::on);
    execute_command_line(args, from_tty);
}

void register_settings()
{
    // The views handed on point into a string literal, so they stay valid after this function
    // returns.
    constexpr std::string_view prefix_doc = "Breakpoint specific settings\n"
                                            "Configure various breakpoint-specific variables such as\n"
                                            "pending breakpoint behavior";
    // The two prefixes are given the same lists that `breakpoint_settings` points to. A setting
    // registered with those lists therefore appears under both "set breakpoint" and "show
    // breakpoint".
    add_prefix_cmd("breakpoint", command_class::internals, real_command_noop, prefix_doc, set_breakpoint_list,
                   "set breakpoint ", false, setlist);
    add_prefix_cmd("breakpoint", command_class::internals, real_command_noop, prefix_doc, show_breakpoint_list,
                   "show breakpoint ", false, showlist);

    add_setshow_auto_boolean_cmd(
        pending_setting, {.name = "pending",
                          .lists = breakpoint_settings,
                          .set_doc = "Set debugger's behavior regarding pending breakpoints.",
                          .show_doc = "Show debugger's behavior regarding pending breakpoints.",
                          .help_doc = "If on, an unrecognized breakpoint location will cause kiv to create a\n"
                                      "pending breakpoint.  If off, an unrecognized breakpoint location results in\n"
                                      "an error.  If auto, an unrecognized breakpoint location results in a\n"
                                      "user-query to see if a pending breakpoint should be created.",
                          .show_format = "Debugger's behavior regarding pending breakpoints is %s.\n"});

    add_cmd("with-pending-breakpoints", command_class::internals, with_pending_breakpoints_command,
            "Run a command that makes a breakpoint, with \"set breakpoint pending\" on while it runs.\n"
            "Files written by \"save breakpoints\" use it, so that reading one back leaves that setting as it was.",
            maintenancelist)
        ->abbrev_flag = true;

    add_setshow_boolean_cmd(automatic_hardware_breakpoints,
                            {.name = "auto-hw",
                             .lists = breakpoint_settings,
                             .set_doc = "Set automatic usage of hardware breakpoints.",
                             .show_doc = "Show automatic usage of hardware breakpoints.",
                             .help_doc =
                                 "If set, the debugger will automatically use hardware breakpoints for\n"
                                 "breakpoints set with \"break\" but falling in read-only memory.  If not set,\n"
                                 "a warning will be emitted for such breakpoints.",
                             .show_format = "Automatic usage of hardware breakpoints is %s.\n"});

    // This one has a show function in place of a format, because its text depends on the effective
    // mode. No function is named to run on a change, so setting it only alters what
    // `breakpoints_always_inserted` answers from then on.
    add_setshow_auto_boolean_cmd(always_inserted_setting,
                                 {.name = "always-inserted",
                                  .category = command_class::support,
                                  .lists = breakpoint_settings,
                                  .set_doc = "Set mode for inserting breakpoints.",
                                  .show_doc = "Show mode for inserting breakpoints.",
                                  .help_doc =
                                      "When this mode is off, breakpoints are inserted in inferior when it is\n"
                                      "resumed, and removed when execution stops.  When this mode is on,\n"
                                      "breakpoints are inserted immediately and removed only when the user\n"
                                      "deletes the breakpoint.  When this mode is auto (which is the default),\n"
                                      "the behaviour depends on the non-stop setting (see help set non-stop).\n"
                                      "In this case, if kiv is controlling the inferior in non-stop mode, kiv\n"
                                      "behaves as if always-inserted mode is on; if kiv is controlling the\n"
                                      "inferior in all-stop mode, kiv behaves as if always-inserted mode is off.",
                                  .show_function = show_always_inserted});

    // Without `.lists`, this setting is not filed under the breakpoint prefix as the three above
    // are.
    add_setshow_zinteger_cmd(can_use_hw_watchpoints,
                             {.name = "can-use-hw-watchpoints",
                              .category = command_class::support,
                              .set_doc = "Set debugger's willingness to use watchpoint hardware.",
                              .show_doc = "Show debugger's willingness to use watchpoint hardware.",
                              .help_doc = "If zero, kiv will not use hardware for new watchpoints, even if\n"
                                          "such is available.  (However, any hardware watchpoints that were\n"
                                          "created before setting this to nonzero, will continue to use watchpoint\n"
                                          "hardware.)",
                              .show_format = "Debugger's willingness to use watchpoint hardware is %s.\n"});
}

} // namespace

// Holds the addresses of the lists, not their contents, so settings registered later are found
// through it as well.
const setting_lists breakpoint_settings{&set_breakpoint_list, &show_breakpoint_list};
bool automatic_hardware_breakpoints = true;
int can_use_hw_watchpoints = 1;

// An explicit setting wins over `non_stop`: with "off" the answer is false even in non-stop mode.
// With the automatic setting, `non_stop` true gives true and `non_stop` false gives false.
bool breakpoints_always_inserted()
{
    return always_inserted_setting == auto_boolean::automatic ? non_stop : always_inserted_setting == auto_boolean::on;
}

// Translates the setting into what to do with a location that cannot be found. While
// `with_pending_breakpoints_command` runs, the setting is on, so the answer is `make_pending` and
// no question is put.
pending_mode pending_break_mode()
{
    switch (pending_setting) {
    case auto_boolean::on: return pending_mode::make_pending;
    case auto_boolean::off: return pending_mode::refuse;
    default: return pending_mode::ask;
    }
}

void _initialize_breakpoint()
{
    // Assigning a hook replaces the function that it held before.
    command_execution_hooks.line_failed = clear_stop_actions;
    command_execution_hooks.input_line_finished = bpstat_run_breakpoint_commands;
    execute_commands_control = commands_from_control_command;
    observer_attach_solib_unloaded(disable_breakpoints_in_unloaded_library);
    // Receives the frame id of the popped dummy frame and uses it to find the temporary breakpoint
    // of the current thread that was set for that call.
    observer_attach_dummy_frame_popped(delete_call_return_breakpoint);

    // Puts the "breakpoint" prefix in place before the registrations that follow, which may add
    // settings beneath it.
    register_settings();
    register_editing_commands();
    register_command_list_commands();
    register_condition_command();
    register_break_commands();
    register_listing_commands();
    register_catch_commands();
    register_syscall_catchpoints();
    register_watch_commands();
    register_tracepoint_commands();
    register_save_commands();
    register_condition_evaluation_setting();
    register_ranged_breakpoint_command();
    register_dprintf_commands();
}

} // namespace kiv
