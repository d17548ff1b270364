// The settings that shape run control.
#include "cli/execute.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "run/control_state.h"
#include "run/run_control.h"
#include "run/signal_handling.h"
#include "target/target.h"
#include "target/transfer.h"
#include "ui/pager.h"

namespace kiv {

// Holds the variables that steer run control, registers the commands that set and show them, and
// checks new values where a setting can be refused. Most settings are written straight into the
// variable that the rest of the program reads. Non-stop, observer mode and execution direction are
// typed into a copy first, and a setter then either carries the value over or refuses it with an
// error. Observer mode is tied to the target's permission flags in both directions: setting it
// changes the flags, and a change of the flags can switch it on or off. _initialize_infrun
// registers everything and must run before the commands exist.
bool non_stop = false;
bool observer_mode = false;
bool schedule_multiple = false;
bool step_mode = false;
bool detach_on_fork = true;
bool disable_randomization = true;
int stop_on_solib_events = 0;
int debug_run_control = 0;
bool debug_displaced_stepping = false;
// Besides the setter, the reverse commands change this directly for the length of one command.
exec_direction execution_direction = exec_direction::forward;
scheduler_locking scheduler_locking_mode = scheduler_locking::off;
follow_fork follow_fork_mode = follow_fork::parent;
follow_exec_in follow_exec_mode = follow_exec_in::same_inferior;

namespace {

// Read it through displaced_stepping_wanted, which settles what automatic means at the moment of
// asking.
auto_boolean displaced_stepping_mode = auto_boolean::automatic;

// A setting that can be refused is typed into a copy of its variable.
bool non_stop_setting = false;
// Also changes without being typed, when recompute_observer_mode derives the mode from the
// permissions.
bool observer_mode_setting = false;
// Stays forward while a reverse command runs, since run_reversed changes only the variable in
// force.
exec_direction exec_direction_setting = exec_direction::forward;

// Registration gets just the enum variable and a table of names, so a name's position is what ties
// it to a value. Keep the order of these tables in step with the enums.
constexpr const char* follow_fork_names[] = {"child", "parent"};
constexpr const char* follow_exec_names[] = {"new", "same"};
constexpr const char* scheduler_locking_names[] = {"off", "on", "step"};
constexpr const char* exec_direction_names[] = {"forward", "reverse"};

// Shared by the error of the setter and the text of the show command, so that both give the same
// reason.
constexpr std::string_view randomization_unsupported =
    "Disabling randomization of debuggee's virtual address space is unsupported on\nthis platform.";

const char* on_or_off(bool flag)
{
    return flag ? "on" : "off";
}

// Carries a typed value over, or refuses it while the program has execution. The copy already
// holds the new value on entry, so a refusal must put the old one back: with non-stop off and "on"
// typed, the copy goes from true to false again before the throw. Without that, the show command,
// which reads the copy, would report a mode that is not in force. The throw also ends the calling
// setter, so none of its later steps run.
void accept_unless_running(bool& in_force, bool& setting)
{
    if (target_has_execution_current_thread()) {
        setting = in_force;
        throw_formatted_error("Cannot change this setting while the inferior is running.");
    }
    in_force = setting;
}

void non_stop_setter(bool)
{
    accept_unless_running(non_stop, non_stop_setting);
}

// Reads the variable in force, so call it only after that has been updated.
void announce_observer_mode()
{
    filtered_printf("Observer mode is now %s.\n", on_or_off(observer_mode));
}

// Switches the permissions together with the mode. The check comes first, so a refusal leaves
// every flag as it was.
void observer_setter(bool from_tty)
{
    accept_unless_running(observer_mode, observer_mode_setting);
    // All five flags get the same value: false on entering the mode and true on leaving it.
    // Leaving therefore grants even a permission that was already off before the mode was entered.
    may_write_registers = may_write_memory = may_insert_breakpoints = may_insert_tracepoints = may_stop =
        !observer_mode;
    // These stay as they are when the mode is left.
    if (observer_mode) {
        // Entering the mode also fixes these, and recompute_observer_mode counts on two of them:
        // without fast tracepoints allowed and non-stop on, it would find the mode to be off.
        may_insert_fast_tracepoints = true;
        target_async_permitted = true;
        pagination_on = false;
        // Both variables are written, because this bypasses the non-stop setter and the show
        // command reads the copy. No running check is needed here, as the one above has passed.
        non_stop = non_stop_setting = true;
    }
    // Comes after all the flags have their final values, so that the target is not updated from a
    // half-changed set.
    update_target_permissions();
    if (from_tty)
        announce_observer_mode();
}

// Runs after the typed value has gone into the variable, as this setting has no copy.
void scheduler_locking_setter(bool)
{
    if (current_target.to_thread_control_flags & can_lock_scheduler)
        return;
    // The earlier value is lost by now, so a refusal falls back to off: typing "step" on such a
    // target leaves the mode off, whatever it was before.
    scheduler_locking_mode = scheduler_locking::off;
    throw_formatted_error("Target '%s' cannot support this command.", current_target.to_shortname);
}

// Checks for support instead of a running program, so the direction can be turned around in the
// middle of a session.
void exec_direction_setter(bool)
{
    if (!target_can_execute_reverse()) {
        // Puts both the direction and its copy to forward, so that a refused "reverse" does not
        // linger in the copy.
        reset_execution_direction();
        throw_formatted_error("Target does not support this operation.");
    }
    execution_direction = exec_direction_setting;
}

// Leaves the given text unused, since that describes the typed copy, and asks for the direction in
// force instead. The two differ while a reverse command runs.
void show_exec_direction(ui_file& stream, std::string_view)
{
    filtered_fputs(executing_in_reverse() ? "Reverse.\n" : "Forward.\n", stream);
}

// For automatic, adds what it amounts to now. In all-stop mode the line ends in "(currently off)";
// a plain on or off gets no such addition.
void show_displaced_stepping(ui_file& stream, std::string_view text)
{
    filtered_fprintf(stream, "Debugger's willingness to use displaced stepping to step over breakpoints is %s", text);
    // The same rule as in displaced_stepping_wanted; change both together, or the text will no
    // longer match what is done.
    if (displaced_stepping_mode == auto_boolean::automatic)
        filtered_fprintf(stream, " (currently %s)", on_or_off(non_stop));
    filtered_fputs(".\n", stream);
}

void disable_randomization_setter(bool)
{
    if (!target_supports_disable_randomization())
        throw_formatted_error("%s", randomization_unsupported);
}

// Where the target cannot do it, the reason is printed in place of the stored value.
void show_disable_randomization(ui_file& stream, std::string_view text)
{
    if (target_supports_disable_randomization())
        filtered_fprintf(stream, "Disabling randomization of debuggee's virtual address space is %s.\n", text);
    else
        filtered_fprintf(stream, "%s\n", randomization_unsupported);
}

// Neither setting has a setter, so a new value counts at once, even while the program runs.
void register_debug_settings()
{
    add_setshow_zinteger_cmd(debug_run_control, {.name = "infrun",
                                                 .category = command_class::internals,
                                                 .lists = debug_settings,
                                                 .set_doc = "Set inferior debugging.",
                                                 .show_doc = "Show inferior debugging.",
                                                 .help_doc = "When non-zero, inferior specific debugging is enabled.",
                                                 .show_format = "Inferior debugging is %s.\n"});
    add_setshow_boolean_cmd(debug_displaced_stepping,
                            {.name = "displaced",
                             .category = command_class::internals,
                             .lists = debug_settings,
                             .set_doc = "Set displaced stepping debugging.",
                             .show_doc = "Show displaced stepping debugging.",
                             .help_doc = "When non-zero, displaced stepping specific debugging is enabled.",
                             .show_format = "Displace stepping debugging is %s.\n"});
}

// The first two settings are bound to their copies and not to the variables in force. Binding them
// directly would let a refused value take effect before the setter could object.
void register_mode_settings()
{
    add_setshow_boolean_cmd(non_stop_setting,
                            {.name = "non-stop",
                             .set_doc = "Set whether kiv controls the inferior in non-stop mode.",
                             .show_doc = "Show whether kiv controls the inferior in non-stop mode.",
                             .help_doc = "When debugging a multi-threaded program and this setting is\n"
                                         "off (the default, also called all-stop mode), when one thread stops\n"
                                         "(for a breakpoint, watchpoint, exception, or similar events), KIV stops\n"
                                         "all other threads in the program while you interact with the thread of\n"
                                         "interest.  When you continue or step a thread, you can allow the other\n"
                                         "threads to run, or have them remain stopped, but while you inspect any\n"
                                         "thread's state, all threads stop.\n\n"
                                         "In non-stop mode, when one thread stops, other threads can continue\n"
                                         "to run freely.  You'll be able to step each thread independently,\n"
                                         "leave it stopped or free to run as needed.",
                             .show_format = "Controlling the inferior in non-stop mode is %s.\n",
                             .after_set = non_stop_setter});
    add_setshow_boolean_cmd(observer_mode_setting,
                            {.name = "observer",
                             .set_doc = "Set whether kiv controls the inferior in observer mode.",
                             .show_doc = "Show whether kiv controls the inferior in observer mode.",
                             .help_doc = "In observer mode, KIV can get data from the inferior, but not\n"
                                         "affect its execution.  Registers and memory may not be changed,\n"
                                         "breakpoints may not be set, and the program cannot be interrupted\n"
                                         "or signalled.",
                             .show_format = "Observer mode is %s.\n",
                             .after_set = observer_setter});
    // Bound to the variable itself, so the setter can undo a value but not keep it from being
    // stored for a moment.
    add_setshow_enum_cmd(scheduler_locking_mode, scheduler_locking_names,
                         {.name = "scheduler-locking",
                          .category = command_class::running,
                          .set_doc = "Set mode for locking scheduler during execution.",
                          .show_doc = "Show mode for locking scheduler during execution.",
                          .help_doc = "off  == no locking (threads may preempt at any time)\n"
                                      "on   == full locking (no thread except the current thread may run)\n"
                                      "step == scheduler locked during every single-step operation.\n"
                                      "\tIn this mode, no other thread may run during a step command.\n"
                                      "\tOther threads may run while stepping over a function call ('next').",
                          .show_format = "Mode for locking scheduler during execution is \"%s\".\n",
                          .after_set = scheduler_locking_setter});
    // Has no setter and so takes effect at once, unlike non-stop, which is refused while the
    // program has execution.
    add_setshow_boolean_cmd(schedule_multiple,
                            {.name = "schedule-multiple",
                             .category = command_class::running,
                             .set_doc = "Set mode for resuming threads of all processes.",
                             .show_doc = "Show mode for resuming threads of all processes.",
                             .help_doc = "When on, execution commands (such as 'continue' or 'next') resume all\n"
                                         "threads of all processes.  When off (which is the default), execution\n"
                                         "commands only resume the threads of the current process.  The set of\n"
                                         "threads that are resumed is further refined by the scheduler-locking\n"
                                         "mode (see help set scheduler-locking).",
                             .show_format = "Resuming the execution of threads of all processes is %s.\n"});
}

void register_stepping_settings()
{
    add_setshow_boolean_cmd(step_mode,
                            {.name = "step-mode",
                             .category = command_class::running,
                             .set_doc = "Set mode of the step operation.",
                             .show_doc = "Show mode of the step operation.",
                             .help_doc = "When set, doing a step over a function without debug line information\n"
                                         "will stop at the first instruction of that function. Otherwise, the\n"
                                         "function is skipped and the step command stops at a different source line.",
                             .show_format = "Mode of the step operation is %s.\n"});
    // Needs a show function instead of a format, because the meaning of automatic depends on
    // another setting.
    add_setshow_auto_boolean_cmd(
        displaced_stepping_mode,
        {.name = "displaced-stepping",
         .category = command_class::running,
         .set_doc = "Set debugger's willingness to use displaced stepping.",
         .show_doc = "Show debugger's willingness to use displaced stepping.",
         .help_doc = "If on, kiv will use displaced stepping to step over breakpoints if it is\n"
                     "supported by the target architecture.  If off, kiv will not use displaced\n"
                     "stepping to step over breakpoints, even if such is supported by the target\n"
                     "architecture.  If auto (which is the default), kiv will use displaced stepping\n"
                     "if the target architecture supports it and non-stop mode is active, but will not\n"
                     "use it in all-stop mode (see help set non-stop).",
         .show_function = show_displaced_stepping});
    // Bound to the copy. The setter moves the value over only for a target that can run backwards.
    add_setshow_enum_cmd(exec_direction_setting, exec_direction_names,
                         {.name = "exec-direction",
                          .category = command_class::running,
                          .set_doc = "Set direction of execution.\nOptions are 'forward' or 'reverse'.",
                          .show_doc = "Show direction of execution (forward/reverse).",
                          .help_doc = "Tells kiv whether to execute forward or backward.",
                          .show_function = show_exec_direction,
                          .after_set = exec_direction_setter});
}

void register_process_settings()
{
    add_setshow_zinteger_cmd(stop_on_solib_events,
                             {.name = "stop-on-solib-events",
                              .category = command_class::support,
                              .set_doc = "Set stopping for shared library events.",
                              .show_doc = "Show stopping for shared library events.",
                              .help_doc = "If nonzero, kiv will give control to the user when the dynamic linker\n"
                                          "notifies kiv of shared library events.  The most common event of interest\n"
                                          "to the user would be loading/unloading of a new library.",
                              .show_format = "Stopping for shared library events is %s.\n"});
    // This and the next setting are stored without a check, and can be changed between one fork or
    // exec and the next.
    add_setshow_enum_cmd(follow_fork_mode, follow_fork_names,
                         {.name = "follow-fork-mode",
                          .category = command_class::running,
                          .set_doc = "Set debugger response to a program call of fork or vfork.",
                          .show_doc = "Show debugger response to a program call of fork or vfork.",
                          .help_doc = "A fork or vfork creates a new process.  follow-fork-mode can be:\n"
                                      "  parent  - the original process is debugged after a fork\n"
                                      "  child   - the new process is debugged after a fork\n"
                                      "The unfollowed process will continue to run.\n"
                                      "By default, the debugger will follow the parent process.",
                          .show_format = "Debugger response to a program call of fork or vfork is \"%s\".\n"});
    add_setshow_enum_cmd(follow_exec_mode, follow_exec_names,
                         {.name = "follow-exec-mode",
                          .category = command_class::running,
                          .set_doc = "Set debugger response to a program call of exec.",
                          .show_doc = "Show debugger response to a program call of exec.",
                          .help_doc = "An exec call replaces the program image of a process.\n\n"
                                      "follow-exec-mode can be:\n\n"
                                      "  new - the debugger creates a new inferior and rebinds the process\n"
                                      "to this new inferior.  The program the process was running before\n"
                                      "the exec call can be restarted afterwards by restarting the original\n"
                                      "inferior.\n\n"
                                      "  same - the debugger keeps the process bound to the same inferior.\n"
                                      "The new executable image replaces the previous executable loaded in\n"
                                      "the inferior.  Restarting the inferior after the exec call restarts\n"
                                      "the executable the process was running after the exec call.\n\n"
                                      "By default, the debugger will use the same inferior.",
                          .show_format = "Follow exec mode is \"%s\".\n"});
    add_setshow_boolean_cmd(detach_on_fork, {.name = "detach-on-fork",
                                             .category = command_class::running,
                                             .set_doc = "Set whether kiv will detach the child of a fork.",
                                             .show_doc = "Show whether kiv will detach the child of a fork.",
                                             .help_doc = "Tells kiv whether to detach the child of a fork."});
    // Both the setter and the show function ask the target for support each time, so the answer
    // follows the target in use at that moment.
    add_setshow_boolean_cmd(disable_randomization,
                            {.name = "disable-randomization",
                             .category = command_class::support,
                             .set_doc = "Set disabling of debuggee's virtual address space randomization.",
                             .show_doc = "Show disabling of debuggee's virtual address space randomization.",
                             .help_doc = "When this mode is on (which is the default), randomization of the virtual\n"
                                         "address space is disabled.  Standalone programs run with the randomization\n"
                                         "enabled by default on some platforms.",
                             .show_function = show_disable_randomization,
                             .after_set = disable_randomization_setter});
}

} // namespace

// Automatic follows non-stop mode: with non-stop on the result is true, in all-stop mode false. An
// explicit on or off wins over that. It speaks only of the user's wish and does not look at
// whether the architecture can do it.
bool displaced_stepping_wanted()
{
    return displaced_stepping_mode == auto_boolean::automatic ? non_stop : displaced_stepping_mode == auto_boolean::on;
}

// Writes both variables, so that the show command and the next reverse command agree on the
// direction. It neither checks the target nor throws, so it also serves when the target is going
// away.
void reset_execution_direction()
{
    execution_direction = exec_direction_setting = exec_direction::forward;
}

// Writing is left out: an observer may well be allowed to set a variable meant for debugging.
void recompute_observer_mode()
{
    // The reverse of what observer_setter does: the mode is on only if every flag named here has
    // the value that the setter would give it. With the mode on, allowing the program to be
    // stopped makes the result false. Right after the setter the result equals the mode just set,
    // so nothing is announced a second time.
    observer_mode_setting =
        !may_insert_breakpoints && !may_insert_tracepoints && may_insert_fast_tracepoints && !may_stop && non_stop;
    // The exchange stores the new mode and returns the old one, so the message appears only on a
    // real change and already names the new mode.
    if (std::exchange(observer_mode, observer_mode_setting) != observer_mode_setting)
        announce_observer_mode();
}

// Sets up run control as a whole: the command hook, the signal commands, the stop hook, the
// settings above, the observers and the siginfo variable.
void _initialize_infrun()
{
    // Other threads may have changed the memory since the last command.
    command_execution_hooks.scope_entered = [] {
        // Tested each time the hook runs, not when it is installed, so a later change of the
        // setting counts. In all-stop mode the cache is kept, which spares reading the same memory
        // again for each command.
        if (non_stop)
            target_dcache_invalidate();
    };
    register_signal_commands();
    register_stop_hook();
    register_debug_settings();
    register_mode_settings();
    register_stepping_settings();
    register_process_settings();
    attach_run_control_observers();
    register_siginfo_variable();
}

} // namespace kiv
